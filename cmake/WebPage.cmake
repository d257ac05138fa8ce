# Assembles the page (cmake -P, after each link of a page target): the page
# configured from runtime/web/page.html.in, with the WebAssembly inside it as
# base64 in a data block and the program's JavaScript inline. front_end.js
# decodes and instantiates the WebAssembly itself, through Module.instantiateWasm,
# Emscripten's documented hook: the page depends on no Emscripten internals for
# its loading, and nothing is ever fetched.
#   cmake -DJS=prog.js -DWASM=prog.wasm -DPAGE=page.html -DOUT=prog.html -P WebPage.cmake
foreach(var JS WASM PAGE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WebPage.cmake: ${var} is not set")
  endif()
endforeach()

# Refuses the link: the JavaScript goes, so the next build links again
# rather than taking it as up to date.
function(refuse)
  file(REMOVE ${JS} ${WASM} ${OUT})
  string(JOIN "" why ${ARGN})
  message(FATAL_ERROR "The page cannot be made: ${why}")
endfunction()

if(NOT EXISTS ${WASM})
  refuse("this Emscripten left no WebAssembly file beside ${JS}.")
endif()
file(READ ${JS} js)
# The page starts only if the program's JavaScript hands the instantiation
# to the page (Module.instantiateWasm); without it, it would fetch the
# WebAssembly, which the page's policy refuses: a page that shows nothing.
if(NOT js MATCHES "Module\\[[\"']instantiateWasm[\"']\\]\\(")
  refuse("this Emscripten's JavaScript never calls Module.instantiateWasm, "
         "which the page needs to start without fetching its WebAssembly.")
endif()
# Inline, the JavaScript must not end its script element early.
string(TOLOWER "${js}" lower)
if(lower MATCHES "</script|<!--")
  refuse("the program's JavaScript holds \"</script\" or \"<!--\", which would break its inline script.")
endif()

execute_process(COMMAND base64 -w0 ${WASM} OUTPUT_VARIABLE wasm RESULT_VARIABLE failed)
if(failed)
  refuse("base64 could not read ${WASM}.")
endif()

file(READ ${PAGE} page)
foreach(slot "{{{ WASM }}}" "{{{ SCRIPT }}}")
  string(FIND "${page}" "${slot}" at)
  if(at LESS 0)
    refuse("${PAGE} has no ${slot}.")
  endif()
endforeach()
string(REPLACE "{{{ WASM }}}" "${wasm}" page "${page}")
string(REPLACE "{{{ SCRIPT }}}" "<script>\n${js}</script>" page "${page}")
file(WRITE ${OUT}.part "${page}")
file(RENAME ${OUT}.part ${OUT})
