export { JourneyStepper } from "./JourneySteps";
