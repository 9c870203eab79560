(() => {
  if (window.__QUELDA__) return;
  const handlers = new Map();
  let nextHandler = 1;

  function invoke(command, args) {
    try {
      const message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
      return window.webkit.messageHandlers.quelda.postMessage(message).then((reply) => {
        if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
        const answer = JSON.parse(reply);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
    } catch (error) {
      return Promise.reject(String(error));
    }
  }

  async function listen(event, handler) {
    const id = nextHandler++;
    handlers.set(id, handler);
    let eventId;
    try {
      eventId = await invoke("plugin:event|listen", { event, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    return () => {
      if (!handlers.delete(id)) return;
      invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
    };
  }

  function dispatch(id, message) {
    const handler = handlers.get(id);
    if (handler) handler(message);
  }

  Object.defineProperty(window, "__QUELDA__", {
    value: Object.freeze({ invoke, listen, __dispatch: dispatch }),
    writable: false,
    configurable: false,
  });
})();
