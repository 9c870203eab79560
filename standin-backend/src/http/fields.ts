import { invalid } from './errors.ts';

type Body = Record<string, unknown>;

export function optionalString(body: Body, key: string): string | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string') throw invalid(`${key} must be text.`);
  return value;
}

export function requiredString(body: Body, key: string): string {
  const value = optionalString(body, key);
  if (value === undefined) throw invalid(`${key} is required.`);
  return value;
}

export function optionalBoolean(body: Body, key: string): boolean | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'boolean') throw invalid(`${key} must be true or false.`);
  return value;
}

export function optionalNumber(body: Body, key: string, min: number, max: number): number | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'number' || !Number.isFinite(value) || value < min || value > max) {
    throw invalid(`${key} must be a number from ${min} to ${max}.`);
  }
  return value;
}

export function requiredNumber(body: Body, key: string, min: number, max: number): number {
  const value = optionalNumber(body, key, min, max);
  if (value === undefined) throw invalid(`${key} is required.`);
  return value;
}

export function requiredInteger(body: Body, key: string, min: number, max: number): number {
  const value = requiredNumber(body, key, min, max);
  if (!Number.isInteger(value)) throw invalid(`${key} must be a whole number.`);
  return value;
}

export function optionalStringList(body: Body, key: string): string[] | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) throw invalid(`${key} must be a list of texts.`);
  return value as string[];
}

export function oneOf<T extends string>(value: string | undefined, allowed: readonly T[], key: string): T | undefined {
  if (value === undefined) return undefined;
  if (!(allowed as readonly string[]).includes(value)) throw invalid(`${key} must be one of: ${allowed.join(', ')}.`);
  return value as T;
}
