import { describe, expect, it } from "vitest";
import { installContextMenuSuppression } from "./contextMenu";

installContextMenuSuppression();

function rightClick(target: Element): boolean {
  const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("context-menu suppression", () => {
  it.each([
    ["<p><span id='t'>document text</span></p>", true],
    ["<textarea id='t'></textarea>", false],
    ["<input id='t'>", false],
    ["<select id='t'></select>", false],
    ["<div contenteditable><b id='t'>bold</b></div>", false],
    ["<div contenteditable='plaintext-only'><b id='t'>x</b></div>", false],
    ["<div contenteditable='false'><b id='t'>x</b></div>", true],
  ])("in %s cancels the menu: %s", (html, cancelled) => {
    document.body.innerHTML = html;
    expect(rightClick(document.getElementById("t")!)).toBe(cancelled);
  });
});
