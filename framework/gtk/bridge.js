(() => {
  if (window.__QUELDA__) return;
  const handlers = new Map();
  let nextHandler = 1;

  function decodeBase64(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function invoke(command, args) {
    try {
      const message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
      return window.webkit.messageHandlers.quelda.postMessage(message).then((reply) => {
        if (reply[0] === "B") return decodeBase64(reply.slice(1));
        const answer = JSON.parse(reply.slice(1));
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
