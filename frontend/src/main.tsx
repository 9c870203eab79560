import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { shellBridge } from "./lib/bridge";

shellBridge()
  ?.invoke("frontend_booted")
  .catch(() => undefined);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="min-h-screen bg-background" />
  </StrictMode>,
);
