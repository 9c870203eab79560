import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster, toast } from "sonner";
import { afterAll, afterEach, beforeEach, describe, expect, it } from "vitest";
import i18n from "@/i18n";
import { DOWNLOAD_HOST, DOWNLOAD_PAGE_URL } from "@/lib/hosts";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { checkForUpdates, downloadPercent, isNewerVersion } from "./updateCheck";

describe("isNewerVersion", () => {
  it.each([
    ["1.0.10", "1.0.9", true],
    ["1.1", "1.1.0", false],
    ["1.1.1", "1.1", true],
    ["1.2.0", "1.2.0-beta", true],
    ["1.2.0-beta", "1.2.0", false],
    ["1.2.0-beta.2", "1.2.0-beta.10", true],
    ["1.2.0-rc-1", "1.2.0-rc-1", false],
    ["2.0.0", "10.0.0", false],
    [" 1.3a.0 ", "1.2.9", true],
    ["v2.0.0", "1.0.0", false],
    ["2.0.0", "v1.0.0", false],
    ["2..0", "1.0.0", false],
  ])("%s against %s: %s", (candidate, current, newer) => {
    expect(isNewerVersion(candidate, current)).toBe(newer);
  });
});

describe("downloadPercent", () => {
  it.each([
    [1_048_576, 2_097_152, 50],
    [3, 2, 100],
    [10, null, null],
    [10, 0, null],
  ])("%s of %s: %s", (downloaded, total, percent) => {
    expect(downloadPercent(downloaded, total)).toBe(percent);
  });
});

// Several toasts in a row; a busy machine needs more than the default time.
describe("the update notices", { timeout: 30_000 }, () => {
  let bridge: FakeBridge;
  let finishInstall: (outcome: "ok" | "fail") => void;

  beforeEach(async () => {
    await i18n.changeLanguage("en");
    bridge = installFakeBridge();
    bridge.handle("plugin:app|version", () => "1.0.3");
    bridge.handle("plugin:opener|open_url", () => null);
    bridge.handle("plugin:process|restart", () => null);
    bridge.handle(
      "install_native_update",
      () =>
        new Promise((resolve, reject) => {
          finishInstall = (outcome) => (outcome === "ok" ? resolve(null) : reject("no installer here"));
        }),
    );
    render(<Toaster />);
  });
  afterEach(async () => {
    act(() => void toast.dismiss());
    // A dismissed toast leaves on a timer of its own: let it go before the page is torn down.
    await waitFor(() => expect(document.querySelector("[data-sonner-toast]")).toBeNull());
    removeFakeBridge();
  });
  afterAll(async () => {
    // The toast library also settles its list on a fixed 200 ms timer after the last toast left,
    // which nothing on the page shows; a timer firing after the test page is gone would throw.
    await act(() => new Promise((resolve) => setTimeout(resolve, 400)));
  });

  const opened = () => bridge.calls.filter((c) => c.command === "plugin:opener|open_url").map((c) => c.args?.url);
  const asked = (command: string) => bridge.calls.filter((c) => c.command === command).length;

  it("installs a signed update with one toast that shows progress and then the failure with a link", async () => {
    bridge.handle("check_native_update", () => ({ version: "2.0.0", notes: null }));
    const manifestUrl = `https://${DOWNLOAD_HOST}/Quelda-2.0.0.exe`;
    bridge.handle("check_for_update", () => ({ version: "2.0.0", url: manifestUrl, notes: null }));
    await checkForUpdates();
    expect(asked("check_for_update")).toBe(0);

    fireEvent.click(await screen.findByRole("button", { name: "Install & restart" }));
    expect(await screen.findByText("Downloading update… 0%")).toBeTruthy();
    await waitFor(() => expect(bridge.listenerCount("update-download-progress")).toBe(1));
    act(() => bridge.emit("update-download-progress", { downloaded: 512, total: null }));
    expect(screen.getByText("Downloading update… 0%")).toBeTruthy();
    act(() => bridge.emit("update-download-progress", { downloaded: 1_048_576, total: 2_097_152 }));
    expect(await screen.findByText("Downloading update… 50%")).toBeTruthy();

    act(() => finishInstall("fail"));
    expect(await screen.findByText("The update could not be installed. You can download it manually.")).toBeTruthy();
    expect(screen.queryByText(/Downloading update/)).toBeNull();
    expect(bridge.listenerCount("update-download-progress")).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    await waitFor(() => expect(opened()).toEqual([manifestUrl]));
  });

  it("offers the restart when the install returns", async () => {
    bridge.handle("check_native_update", () => ({ version: "2.0.0", notes: "Fixes" }));
    await checkForUpdates();
    fireEvent.click(await screen.findByRole("button", { name: "Install & restart" }));
    await waitFor(() => expect(asked("install_native_update")).toBe(1));
    act(() => finishInstall("ok"));
    fireEvent.click(await screen.findByRole("button", { name: "Restart now" }));
    expect(screen.getByText("Update to v2.0.0 installed.")).toBeTruthy();
    await waitFor(() => expect(asked("plugin:process|restart")).toBe(1));
  });

  it("sends a failed install without a manifest to the download page", async () => {
    bridge.handle("check_native_update", () => ({ version: "2.0.0", notes: null }));
    bridge.handle("check_for_update", () => null);
    await checkForUpdates();
    fireEvent.click(await screen.findByRole("button", { name: "Install & restart" }));
    await waitFor(() => expect(asked("install_native_update")).toBe(1));
    act(() => finishInstall("fail"));
    fireEvent.click(await screen.findByRole("button", { name: "Download" }));
    await waitFor(() => expect(opened()).toEqual([DOWNLOAD_PAGE_URL]));
  });

  it("asks the manifest only when the signed check fails, and keeps its link to our hosts", async () => {
    bridge.handle("check_native_update", () => null);
    await checkForUpdates();
    expect(asked("check_for_update")).toBe(0);

    bridge.handle("check_native_update", () => {
      throw "Updater does not have any endpoints set.";
    });
    bridge.handle("check_for_update", () => ({ version: "1.0.3", url: `https://${DOWNLOAD_HOST}/x`, notes: null }));
    await checkForUpdates();
    expect(asked("check_for_update")).toBe(1);
    expect(screen.queryByText(/A new version/)).toBeNull();

    bridge.handle("check_for_update", () => ({ version: "1.1.0", url: "https://elsewhere.test/Quelda.exe", notes: null }));
    await checkForUpdates();
    fireEvent.click(await screen.findByRole("button", { name: "Download" }));
    expect(screen.getByText("A new version of Quelda is available (v1.1.0).")).toBeTruthy();
    await waitFor(() => expect(opened()).toEqual([DOWNLOAD_PAGE_URL]));
  });

  it("shows nothing outside the shell", async () => {
    removeFakeBridge();
    await checkForUpdates();
    expect(screen.queryByRole("button")).toBeNull();
  });
});
