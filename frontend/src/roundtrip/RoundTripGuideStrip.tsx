// Placeholder until the round-trip guide lands.

export function RoundTripGuide() {
  return null;
}

export default RoundTripGuide;
