// How far the person has come with the loaded document: a later step implies the earlier ones.

export const JOURNEY_STEP_KEYS = [
  "journey.upload",
  "journey.detected",
  "journey.reviewed",
  "journey.anonymized",
  "journey.copied",
] as const;

export type StepState = "done" | "current" | "todo";

export interface JourneyConditions {
  loaded: boolean;
  detected: boolean;
  reviewed: boolean;
  anonymized: boolean;
  copied: boolean;
}

export function journeyStates(conditions: JourneyConditions): StepState[] {
  const raw = [conditions.loaded, conditions.detected, conditions.reviewed, conditions.anonymized, conditions.copied];
  const done = raw.map((_, index) => raw.slice(index).some(Boolean));
  const current = done.indexOf(false);
  return done.map((isDone, index) => (isDone ? "done" : index === current ? "current" : "todo"));
}
