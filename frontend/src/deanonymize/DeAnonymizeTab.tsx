// Slot of the De-Anonymize tab, loaded on first use.

export default function DeAnonymizeTab() {
  return <div className="h-full" />;
}
