import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import "@/i18n";
import { copyToClipboard } from "./clipboard";

describe("copyToClipboard", () => {
  beforeEach(() => {
    vi.spyOn(toast, "success").mockImplementation(() => 1);
    vi.spyOn(toast, "error").mockImplementation(() => 1);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("writes the text and confirms it", async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    await expect(copyToClipboard("[PERSON_1] wrote")).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith("[PERSON_1] wrote");
    expect(toast.success).toHaveBeenCalledWith("Copied to clipboard");
    expect(toast.error).not.toHaveBeenCalled();
  });

  it("reports a refused write as a failure, not as a success", async () => {
    vi.stubGlobal("navigator", { clipboard: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) } });
    await expect(copyToClipboard("x")).resolves.toBe(false);
    expect(toast.error).toHaveBeenCalledWith("Failed to copy to clipboard");
    expect(toast.success).not.toHaveBeenCalled();
  });
});
