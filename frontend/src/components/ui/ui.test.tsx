import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import "@/i18n";
import { notifyRulesChanged, useRulesChanged } from "@/lib/rulesEvents";
import { Banner } from "./banner";
import { Dialog, DialogContent } from "./dialog";
import { Spinner } from "./spinner";

describe("shared primitives", () => {
  it("names a dialog by its title and closes it with the translated close button", () => {
    const onOpenChange = vi.fn();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent title="Rename project" description="Choose a new name">
          <input aria-label="name" />
        </DialogContent>
      </Dialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Rename project" });
    const described = document.getElementById(dialog.getAttribute("aria-describedby") ?? "");
    expect(described?.textContent).toBe("Choose a new name");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("announces errors as alerts and other banners as status; a spinner carries the caller's label", () => {
    render(
      <>
        <Banner variant="error">broken</Banner>
        <Banner variant="warning">careful</Banner>
        <Spinner label="Exporting" />
      </>,
    );
    expect(screen.getByRole("alert").textContent).toContain("broken");
    expect(screen.getByRole("status", { name: "Exporting" })).toBeTruthy();
    expect(screen.getAllByRole("status")).toHaveLength(2);
  });
});

describe("rules change event", () => {
  function Listener({ onChange }: { onChange: () => void }) {
    useRulesChanged(onChange);
    return null;
  }

  it("reaches mounted listeners and none after unmount", () => {
    const onChange = vi.fn();
    const { unmount } = render(<Listener onChange={onChange} />);
    act(() => notifyRulesChanged());
    expect(onChange).toHaveBeenCalledTimes(1);
    unmount();
    notifyRulesChanged();
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});
