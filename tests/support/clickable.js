// The page-side half of a driver's click, shared by the C++ and the Node page drivers: the body of
// a WebDriver script whose argument is the bound in milliseconds, preceded by the driver's
// `const find = () => (…);`, the caller's expression for the element.
//
// Resolves with the element once it can take a click as a person's pointer would meet it, or with
// what kept it from that when the time is up. A disabled control ignores a click; a control still
// sliding in (a toast, a dialog) has moved away from the point the driver aims at by the time the
// press arrives; another element over its centre takes the press instead. The element found is
// the one clicked: its reference goes stale when the page replaces it. A listener notes whether
// the press then reached it (window.__e2eClick.reached), which the driver asks afterwards.
const [ms] = arguments;
const until = performance.now() + ms;
// A page that paints no frames (hidden) still moves on, a little slower.
const frame = () => new Promise((next) => { requestAnimationFrame(() => next()); setTimeout(next, 250); });
const place = (element) => {
  if (!element || !element.isConnected) return 'absent';
  if (element.matches(':disabled') || element.getAttribute('aria-disabled') === 'true') return 'disabled';
  const box = element.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) return 'not shown';
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) {
    element.scrollIntoView({ block: 'center', inline: 'center' });
    return 'out of view';
  }
  const hit = document.elementFromPoint(x, y);
  if (!hit) return 'covered by another element';
  if (!element.contains(hit)) {
    // Which element, for the failure's message: a tooltip or toast left over the control, say.
    const role = hit.getAttribute('role');
    const text = (hit.textContent ?? '').trim().slice(0, 40);
    return `covered by ${hit.tagName.toLowerCase()}${role ? ` (${role})` : ''}${text ? ` "${text}"` : ''}`;
  }
  return box;
};
const still = (a, b) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
return (async () => {
  let last = 'absent';
  while (performance.now() < until) {
    const element = find();
    const before = place(element);
    await frame();
    if (typeof before === 'string') { last = before; continue; }
    const after = place(element);
    if (typeof after === 'string') { last = after; continue; }
    if (!still(before, after)) { last = 'moving'; continue; }
    // Any part of the press counts: a menu or a select opens on the pointer's press and then turns
    // the page's pointer events off, so the click that ends the press lands on the page's root.
    const presses = ['pointerdown', 'mousedown', 'click'];
    const previous = window.__e2eClick;
    if (previous) for (const type of presses) document.removeEventListener(type, previous.listener, true);
    const record = { reached: false };
    record.listener = (event) => { if (element.contains(event.target)) record.reached = true; };
    for (const type of presses) document.addEventListener(type, record.listener, true);
    window.__e2eClick = record;
    return element;
  }
  return last;
})();
