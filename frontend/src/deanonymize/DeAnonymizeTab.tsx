// The De-Anonymize tab, loaded on first use: the model's answer goes in, the original data
// comes back from the project's mapping.
import { DestroyedMappingView, NoMappingView } from "./MappingUnavailable";
import { RestoreInput } from "./RestoreInput";
import { RestoreResultView } from "./RestoreResultView";
import { useDeanonymize } from "./useDeanonymize";
import { useMappingView } from "./useMappingState";

export default function DeAnonymizeTab() {
  const view = useMappingView();
  // Kept above the views, so a prefill is taken on mount whichever view shows first.
  const controller = useDeanonymize();
  if (view === "destroyed") return <DestroyedMappingView />;
  if (view === "noMapping") return <NoMappingView />;
  return (
    <div className="h-full overflow-auto">
      {controller.result ? (
        <RestoreResultView result={controller.result} onStartOver={controller.startOver} />
      ) : (
        <RestoreInput controller={controller} />
      )}
    </div>
  );
}
