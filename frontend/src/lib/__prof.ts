const w = window as unknown as { __prof?: Record<string, number[]> };
export function prof<T>(name: string, fn: () => T): T {
  const t = performance.now();
  const v = fn();
  ((w.__prof ??= {})[name] ??= []).push(performance.now() - t);
  return v;
}
export function profAdd(name: string, ms: number) {
  ((w.__prof ??= {})[name] ??= []).push(ms);
}
