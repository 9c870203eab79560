// Placeholder until the journey stepper lands.

export interface JourneyStepperProps {
  hasCopied: boolean;
}

export function JourneyStepper(_props: JourneyStepperProps) {
  return null;
}
