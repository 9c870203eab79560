// The page-side half of a driver's wait for an element, shared by the C++ and the Node page
// drivers: the body of a WebDriver script whose arguments are a CSS selector and the bound in
// milliseconds. Resolves true once the selector matches, false when the time is up, without polling.
const [selector, ms] = arguments;
return new Promise((resolve) => {
  if (document.querySelector(selector)) return resolve(true);
  const observer = new MutationObserver(() => {
    if (!document.querySelector(selector)) return;
    observer.disconnect();
    clearTimeout(timer);
    resolve(true);
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true });
  const timer = setTimeout(() => {
    observer.disconnect();
    resolve(false);
  }, ms);
});
