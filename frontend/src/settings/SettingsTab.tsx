// Slot of the Settings tab, loaded on first use.

export default function SettingsTab() {
  return <div className="h-full" />;
}
