import { useEffect, useState } from "react";
import { getAppVersion } from "@/lib/shell";

/** The app version, empty until the platform answered. */
export function useAppVersion(): string {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let mounted = true;
    void getAppVersion().then((answer) => mounted && setVersion(answer));
    return () => {
      mounted = false;
    };
  }, []);
  return version;
}
