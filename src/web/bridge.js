// The page's end of the bridge, a deferred classic script that runs before the page's module, so
// that window.QuenmiraNative exists once the page has loaded (the application calls it only then).
// Calls that arrive before the page's script attaches are kept and replayed in order. Messages go
// through window.webkit.messageHandlers.quenmira.postMessage, a shim over the Qt web channel's
// "quenmira" object; messages posted before the channel is connected are kept and sent once it is.
(function () {
  'use strict';

  var pendingCalls = [];
  var handlers = null;

  // The state the application handed the page before any of its scripts ran: the page draws its
  // first frame from it instead of waiting for the first push.
  var first = window.QuenmiraFirstState;
  if (first !== null && typeof first === 'object' && !Array.isArray(first)) pendingCalls.push(['applyState', first]);
  delete window.QuenmiraFirstState;

  function deliver(name, payload) {
    try {
      handlers[name](payload);
    } catch (error) {
      // A malformed payload must never break the bridge: the last good state stays on screen.
      console.error('Quenmira: ' + name + ' failed: ' + error);
    }
  }

  function call(name) {
    return function (payload) {
      if (handlers) deliver(name, payload);
      else pendingCalls.push([name, payload]);
    };
  }

  var native = {
    applyState: call('applyState'),
    applyCurrent: call('applyCurrent'),
    showLearningConfirmation: call('showLearningConfirmation'),
  };
  Object.defineProperty(native, 'attach', {
    value: function (pageHandlers) {
      handlers = pageHandlers;
      while (pendingCalls.length) {
        var next = pendingCalls.shift();
        deliver(next[0], next[1]);
      }
      // The first state is drawn (or failed): the page shows. Its styles are resolved first, while
      // transitions are still off, so every control appears in its state instead of moving there.
      void document.body.offsetWidth;
      delete document.documentElement.dataset.awaitingState;
    },
  });
  window.QuenmiraNative = native;

  var outbox = [];
  var endpoint = null;
  function postMessage(body) {
    if (endpoint) endpoint.postMessage(body);
    else outbox.push(body);
  }
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.quenmira = { postMessage: postMessage };

  if (typeof QWebChannel === 'function' && window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      endpoint = channel.objects.quenmira || null;
      if (!endpoint) return;
      while (outbox.length) endpoint.postMessage(outbox.shift());
    });
  }
})();
