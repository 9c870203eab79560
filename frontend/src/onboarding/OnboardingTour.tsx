// Slot of the onboarding tour, loaded on first use over the main view; the tour itself decides
// whether to show.

export default function OnboardingTour() {
  return null;
}
