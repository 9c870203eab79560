// A control that arrives as a toast or a dialog does, for the page drivers' own tests: disabled at
// first, then replaced by a fresh element that slides into place. A click at any of those moments
// would do nothing. window.taken lists which of the two took a click ('first', 'second').
//
// One expression for a driver's eval; both drivers run this file (the C++ one embeds it).
(() => {
  window.taken = [];
  const control = (disabled) => {
    const button = document.createElement('button');
    button.className = 'arriving';
    button.textContent = 'Arriving';
    button.disabled = disabled;
    button.style.cssText = 'position: absolute; left: 300px; top: 200px; width: 160px; height: 60px;' +
      'transition: transform 1.5s linear; transform: translateX(-250px)';
    button.addEventListener('click', () => window.taken.push(disabled ? 'first' : 'second'));
    return button;
  };
  const first = control(true);
  document.body.appendChild(first);
  setTimeout(() => {
    const second = control(false);
    first.replaceWith(second);
    requestAnimationFrame(() => requestAnimationFrame(() => { second.style.transform = 'none'; }));
  }, 300);
  return true;
})()
