// A profile control's own copy of the profile and rule lists, asked together on mount and after
// every change of rules or applied setup, in order with the setup's writes, so an answer always
// holds every change made before it was asked. A failed load keeps the lists it had.
import { useCallback, useEffect, useState } from "react";
import { inSetupOrder } from "@/actions/setupOrder";
import { api, ApiError } from "@/lib/api/client";
import type { DetectionProfile, DetectionRule } from "@/lib/api/types";
import { useRulesChanged } from "@/lib/rulesEvents";

export interface ProfileLists {
  profiles: DetectionProfile[];
  rules: DetectionRule[];
  reload: () => Promise<void>;
}

/** `reportFailures`: the settings section writes failures to the console; the toolbar stays quiet. */
export function useProfileLists(reportFailures: boolean): ProfileLists {
  const [lists, setLists] = useState<{ profiles: DetectionProfile[]; rules: DetectionRule[] }>({ profiles: [], rules: [] });

  const reload = useCallback(async () => {
    try {
      const [profiles, rules] = await Promise.all([inSetupOrder(() => api.profiles.list()), inSetupOrder(() => api.rules.list())]);
      setLists({ profiles: profiles.profiles, rules: rules.rules });
    } catch (error) {
      const busy = error instanceof ApiError && error.status === 409;
      if (reportFailures && !busy) console.error("profiles load failed", error);
    }
  }, [reportFailures]);

  useEffect(() => {
    void reload();
  }, [reload]);
  useRulesChanged(() => void reload());

  return { ...lists, reload };
}
