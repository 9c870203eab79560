// The tour's steps, in order: the round trip from pasting a text to restoring the model's reply.
export type TourPreview = "paste" | "detect" | "review" | "anonymize" | "restore";

export interface TourStep {
  titleKey: string;
  descriptionKey: string;
  preview: TourPreview;
}

export const TOUR_STEPS: readonly TourStep[] = [
  { titleKey: "tour.step1Title", descriptionKey: "tour.step1Description", preview: "paste" },
  { titleKey: "tour.step2Title", descriptionKey: "tour.step2Description", preview: "detect" },
  { titleKey: "tour.step3Title", descriptionKey: "tour.step3Description", preview: "review" },
  { titleKey: "tour.step4Title", descriptionKey: "tour.step4Description", preview: "anonymize" },
  { titleKey: "tour.step5Title", descriptionKey: "tour.step5Description", preview: "restore" },
];

export const TOUR_STEP_COUNT = TOUR_STEPS.length;
