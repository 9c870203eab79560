import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import { installFakeBridge, removeFakeBridge } from "@/test/fakeBridge";
import { STILL_STARTING_DELAY_MS, StartupScreen } from "./StartupScreen";

const STILL_STARTING = /Still starting\. The first launch can take a couple of minutes/;

beforeEach(async () => {
  vi.useFakeTimers();
  await i18n.changeLanguage("en");
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

describe("StartupScreen", () => {
  it("shows the second line after 45 s in 'starting', not before, and drops it when the state changes", () => {
    const { rerender } = render(<StartupScreen state="starting" />);
    expect(screen.getByText("Quelda")).toBeTruthy();
    expect(screen.getByText("Starting…")).toBeTruthy();
    act(() => vi.advanceTimersByTime(STILL_STARTING_DELAY_MS - 1));
    expect(screen.queryByText(STILL_STARTING)).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText(STILL_STARTING)).toBeTruthy();

    rerender(<StartupScreen state="died" />);
    expect(screen.queryByText(STILL_STARTING)).toBeNull();
    // Back in "starting", the delay starts over.
    rerender(<StartupScreen state="starting" />);
    act(() => vi.advanceTimersByTime(STILL_STARTING_DELAY_MS - 1));
    expect(screen.queryByText(STILL_STARTING)).toBeNull();
  });

  it.each([
    ["failed", "Quelda couldn't start", /^The background service could not be started\./, "Retry"],
    ["timedOut", "Quelda couldn't start", /^The background service didn't respond in time\./, "Retry"],
    ["died", "Quelda stopped unexpectedly", /^The background service stopped\./, "Restart"],
  ] as const)("in state %s shows %s and relaunches the app", (state, title, hint, action) => {
    const bridge = installFakeBridge();
    bridge.handle("plugin:process|restart", () => null);
    render(<StartupScreen state={state} />);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText(hint)).toBeTruthy();
    expect(screen.getByText("Open Logs Folder")).toBeTruthy();
    expect(screen.getByText("Contact Support")).toBeTruthy();
    fireEvent.click(screen.getByText(action));
    expect(bridge.calls.map((c) => c.command)).toEqual(["plugin:process|restart"]);
  });

  it("offers no logs folder outside the shell, and mails support", () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    render(<StartupScreen state="failed" />);
    expect(screen.queryByText("Open Logs Folder")).toBeNull();
    fireEvent.click(screen.getByText("Contact Support"));
    expect(open).toHaveBeenCalledWith("mailto:support@quelda.example", "_blank");
  });
});
