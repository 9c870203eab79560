// The review filters drawn on the highlights. A filter change touches CSS classes on the marks
// already in the page (on the next frame) instead of re-rendering the text; a mark that renders in
// between computes the same classes from the store's current filters, so the two never disagree.
import type { Detection, DetectionStatus } from "@/lib/api/types";
import { getCustomLabel } from "@/lib/pii";
import { useDetectionStore } from "@/stores/detection";

export const HIDDEN_BY_THRESHOLD = "hidden-by-threshold";
export const HIDDEN_BY_TYPE = "hidden-by-type";

export interface ReviewFilters {
  confidenceThreshold: number;
  enabledTypes: readonly string[];
  disabledLabels: readonly string[];
}

/** The slider moves in steps of 0.05; the store keeps two decimals, never 0.35000000000000003. */
export function roundThreshold(value: number): number {
  return Math.round(value * 100) / 100;
}

/**
 * A confirmed detection keeps its look below the threshold: it is listed and will be anonymised,
 * so it must stay clickable where the person sees it, to be rejected there.
 */
export function isHiddenByThreshold(confidence: number, status: DetectionStatus | string, threshold: number): boolean {
  return status !== "confirmed" && confidence < threshold;
}

export function isHiddenByType(
  type: string,
  customLabel: string | undefined,
  enabledTypes: ReadonlySet<string>,
  disabledLabels: ReadonlySet<string>,
): boolean {
  return customLabel !== undefined ? disabledLabels.has(customLabel) : !enabledTypes.has(type);
}

// The store replaces its arrays on change, so one set per array object is enough.
const setCache = new WeakMap<readonly string[], ReadonlySet<string>>();
export function setOf(values: readonly string[]): ReadonlySet<string> {
  let set = setCache.get(values);
  if (!set) {
    set = new Set(values);
    setCache.set(values, set);
  }
  return set;
}

/** The label a highlight carries: only an OTHER detection is read under its custom label. */
export function highlightLabel(detection: Detection): string | undefined {
  return detection.pii_type === "OTHER" ? getCustomLabel(detection) : undefined;
}

export function filterClassesOf(detection: Detection, filters: ReviewFilters): string[] {
  const classes: string[] = [];
  if (isHiddenByThreshold(detection.confidence, detection.status, filters.confidenceThreshold)) classes.push(HIDDEN_BY_THRESHOLD);
  if (isHiddenByType(detection.pii_type, highlightLabel(detection), setOf(filters.enabledTypes), setOf(filters.disabledLabels))) {
    classes.push(HIDDEN_BY_TYPE);
  }
  return classes;
}

/**
 * A mark the filters hide reads as plain text: the style sheet takes its clicks, and it is no Tab
 * stop and opens nothing by key either. A rejected mark below the threshold keeps its rejected look
 * and stays reachable, to be confirmed again.
 */
export function isUnreachable(classes: readonly string[], status: DetectionStatus | string): boolean {
  return classes.includes(HIDDEN_BY_TYPE) || (classes.includes(HIDDEN_BY_THRESHOLD) && status !== "rejected");
}

export function isUnreachableMark(mark: HTMLElement): boolean {
  const { classList } = mark;
  return classList.contains(HIDDEN_BY_TYPE) || (classList.contains(HIDDEN_BY_THRESHOLD) && mark.dataset.piiStatus !== "rejected");
}

/** Keeps a mark's Tab stop in line with its filter classes; touches the element only on a change. */
export function syncReach(mark: HTMLElement): void {
  const unreachable = isUnreachableMark(mark);
  const tabIndex = unreachable ? -1 : 0;
  if (mark.tabIndex !== tabIndex) mark.tabIndex = tabIndex;
  if (unreachable !== mark.hasAttribute("aria-disabled")) {
    if (unreachable) mark.setAttribute("aria-disabled", "true");
    else mark.removeAttribute("aria-disabled");
  }
}

function highlights(root: ParentNode = document): NodeListOf<HTMLElement> {
  return root.querySelectorAll<HTMLElement>(".quelda-highlight");
}

export function applyThresholdClasses(threshold: number, root?: ParentNode): void {
  for (const mark of highlights(root)) {
    const confidence = Number(mark.dataset.piiConfidence ?? 0) || 0;
    mark.classList.toggle(HIDDEN_BY_THRESHOLD, isHiddenByThreshold(confidence, mark.dataset.piiStatus ?? "", threshold));
    syncReach(mark);
  }
}

export function applyTypeClasses(enabledTypes: ReadonlySet<string>, disabledLabels: ReadonlySet<string> = new Set(), root?: ParentNode): void {
  for (const mark of highlights(root)) {
    const hidden = isHiddenByType(mark.dataset.piiType ?? "", mark.dataset.customLabel, enabledTypes, disabledLabels);
    mark.classList.toggle(HIDDEN_BY_TYPE, hidden);
    syncReach(mark);
  }
}

export function refreshHighlightClasses(): void {
  requestAnimationFrame(() => {
    const { confidenceThreshold, enabledTypes, disabledLabels } = useDetectionStore.getState();
    applyThresholdClasses(confidenceThreshold);
    applyTypeClasses(setOf(enabledTypes), setOf(disabledLabels));
  });
}
