// Slot of the Anonymize tab's body: the document workspace goes here.

export function AnonymizeTab() {
  return <div className="h-full" />;
}
