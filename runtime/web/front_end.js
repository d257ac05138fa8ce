// The web front end's browser side (window_services_web.cpp calls it): the
// form as elements of the page, placed at their twips, and the page's own
// message box. Text crosses as UTF-16 code units, counted, never as C strings,
// so NULs, lone surrogates and any other unit pass untouched.
var mirtolkWeb = {
  // The program's units [ptr, ptr + 2 * length) as a string, in slices that
  // String.fromCharCode takes as arguments.
  text: function(ptr, length) {
    var first = ptr >> 1, s = '';
    for (var i = 0; i < length; i += 8192) {
      s += String.fromCharCode.apply(null, HEAPU16.subarray(first + i, first + Math.min(length, i + 8192)));
    }
    return s;
  },

  px: function(twips) { return (twips / 15) + 'px'; },

  // The form's element, in the page's main landmark; its controls are
  // children of it, found by id. The caption is the page's title and heading.
  makeForm: function(id, title, width, height) {
    document.title = title;
    document.getElementById('mirtolk-heading').textContent = title;
    var form = document.createElement('div');
    form.id = id;
    form.className = 'mirtolk-form';
    form.hidden = true;
    form.style.width = mirtolkWeb.px(width);
    form.style.height = mirtolkWeb.px(height);
    // Enter and Esc press nothing, not even the focused button (which a
    // browser would otherwise click on Enter). Tab runs round the form, from
    // the last control back to the first, as in the desktop windows.
    form.addEventListener('keydown', function(e) {
      if (e.isComposing) return;
      if (e.key === 'Enter' || e.key === 'Escape') {
        e.preventDefault();
      } else if (e.key === 'Tab' && !e.altKey && !e.ctrlKey && !e.metaKey) {
        var order = form.querySelectorAll('input, button');
        var first = order[0], last = order[order.length - 1];
        if (!e.shiftKey && e.target === last) {
          e.preventDefault();
          first.focus();
        } else if (e.shiftKey && e.target === first) {
          e.preventDefault();
          last.focus();
        }
      }
    }, true);
    document.getElementById('mirtolk-main').insertBefore(form, document.getElementById('mirtolk-message'));
  },

  // kind: 0 label, 1 text box, 2 button (ControlKind's order). Controls are
  // added in tab order, which the document's order is.
  addControl: function(formId, id, kind, caption, left, top, width, height, buddy, name, onClick) {
    var form = document.getElementById(formId);
    var c;
    if (kind === 0) {
      c = document.createElement('label');
      c.textContent = caption;
      if (buddy) c.htmlFor = buddy;
    } else if (kind === 1) {
      c = document.createElement('input');
      c.type = 'text';
      c.value = caption;
      c.autocomplete = 'off';
      c.spellcheck = false;
      if (name) c.setAttribute('aria-label', name);
    } else {
      c = document.createElement('button');
      c.type = 'button';
      c.textContent = caption;
      c.addEventListener('click', function() { _mirtolk_web_click(onClick); });
    }
    c.id = id;
    c.style.left = mirtolkWeb.px(left);
    c.style.top = mirtolkWeb.px(top);
    c.style.width = mirtolkWeb.px(width);
    c.style.height = mirtolkWeb.px(height);
    form.appendChild(c);
  },

  // The box of that id inside the form, or null when it is gone.
  box: function(formId, id) {
    var form = document.getElementById(formId);
    var box = form && form.isConnected ? document.getElementById(id) : null;
    return box && form.contains(box) && box.tagName === 'INPUT' ? box : null;
  },

  // The program could not start, or stopped: why, in the page's message,
  // unless a message of the program's own is up already.
  cannotStart: function(reason) {
    var why = typeof WebAssembly == 'object' && reason instanceof WebAssembly.CompileError
      ? 'this browser cannot compile its WebAssembly (' + reason.message + ')'
      : String(reason && reason.message || reason);
    console.error('Mirtolk cannot start: ' + why);
    if (!document.getElementById('mirtolk-message').open) {
      mirtolkWeb.showMessage('Mirtolk', 'Mirtolk cannot start: ' + why);
    }
  },

  showMessage: function(title, line) {
    var dialog = document.getElementById('mirtolk-message');
    document.getElementById('mirtolk-message-title').textContent = title;
    document.getElementById('mirtolk-message-text').textContent = line;
    if (!dialog.open) dialog.showModal();
    document.getElementById('mirtolk-message-ok').focus();
  },
};

// The page's start. The WebAssembly is inside the page, as base64 in a data
// block (cmake/WebPage.cmake); it is decoded and instantiated here, through
// Emscripten's hook for that, so nothing is fetched whatever the Emscripten.
// A page that cannot start says why, and never stays blank.
if (typeof document == 'object') {
  if (typeof WebAssembly != 'object') mirtolkWeb.cannotStart(new Error('this browser has no WebAssembly'));
  Module['instantiateWasm'] = function(imports, receiveInstance) {
    var compiled;
    try {
      var block = document.getElementById('mirtolk-wasm');
      if (!block) throw new Error('the page holds no WebAssembly');
      var text = atob(block.textContent);
      block.remove();
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      compiled = WebAssembly.instantiate(bytes, imports);
    } catch (e) {
      compiled = Promise.reject(e);
    }
    compiled.then(function(result) {
      receiveInstance(result.instance);
    }, function(reason) {
      mirtolkWeb.cannotStart(reason);
    });
    return {};
  };
  Module['onAbort'] = function(what) { mirtolkWeb.cannotStart(what); };
}
