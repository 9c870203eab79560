/** The name of a confidence threshold's sensitivity, as a translation key: the review's slider and the default in the settings say it alike. */
export function sensitivityLabelKey(threshold: number): string {
  if (threshold >= 0.7) return "review.sensitivityStrict";
  if (threshold >= 0.4) return "review.sensitivityBalanced";
  return "review.sensitivityAggressive";
}
