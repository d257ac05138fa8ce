# The page's build with Debian's Emscripten (the `web` preset): WebAssembly on
# one thread, the table's arithmetic in IEEE double as everywhere else.

# 128-bit SIMD where the compiler finds it: f64x2 arithmetic rounds each lane
# as a scalar would, and the table's hash under node holds it to that.
# C++ exceptions carry the run-time errors and the table's allocation failure.
add_compile_options(-msimd128 -fexceptions)
# std::bit_cast, which Emscripten 3.1.6's libc++ lacks, for every source.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/runtime/web/bit_cast_bridge.hpp")
# The stack is set here, not left to Emscripten: its default went from 5 MiB
# (3.1.6, Debian 12) to 64 KiB (3.1.69, Debian 13). TOTAL_STACK is the name
# both know.
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=5MB)

# emcc runs its JavaScript optimiser under node and needs Debian's acorn, which
# a node from elsewhere does not look for: every link gets node's module path.
find_path(MIRTOLK_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MIRTOLK_NODE_MODULES)
  message(FATAL_ERROR "Debian's acorn for node is missing: bash scripts/install-deps web")
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${MIRTOLK_NODE_MODULES}")

# fast_float reads doubles where Emscripten's libc++ cannot (runtime/numbers.cpp).
# Its headers sit in /usr/include beside glibc's, which must not shadow
# Emscripten's own; a directory of the build's own holds only them.
find_path(MIRTOLK_FAST_FLOAT_PARENT fast_float/fast_float.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT MIRTOLK_FAST_FLOAT_PARENT)
  message(FATAL_ERROR "fast_float is missing: bash scripts/install-deps web")
endif()
set(MIRTOLK_FAST_FLOAT_INCLUDE ${CMAKE_BINARY_DIR}/fast_float_include)
file(MAKE_DIRECTORY ${MIRTOLK_FAST_FLOAT_INCLUDE})
file(CREATE_LINK ${MIRTOLK_FAST_FLOAT_PARENT}/fast_float ${MIRTOLK_FAST_FLOAT_INCLUDE}/fast_float SYMBOLIC)

# Base64 of a file's bytes, for data: URLs in the page (coreutils' base64).
function(mirtolk_base64 file out_var)
  execute_process(COMMAND base64 -w0 ${file} OUTPUT_VARIABLE result RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "base64 could not read ${file}")
  endif()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Makes `target` one self-contained HTML page, TARGET_DIR/TARGET_BASE_NAME.html,
# from the front end's page (runtime/web/page.html.in): the WebAssembly and
# its JavaScript inside it, the program's icon inline, nothing fetched. The
# link leaves the JavaScript and the WebAssembly; cmake/WebPage.cmake puts them
# into the page, or fails the build when this Emscripten lacks what the page
# relies on. Extra link options follow.
function(mirtolk_web_page target)
  set(icons ${PROJECT_SOURCE_DIR}/window)
  mirtolk_base64(${icons}/mirtolk.svg MIRTOLK_ICON_SVG)
  mirtolk_base64(${icons}/icons/mirtolk-32.png MIRTOLK_ICON_PNG32)
  mirtolk_base64(${icons}/icons/mirtolk-16.png MIRTOLK_ICON_PNG16)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.page.html)
  configure_file(${PROJECT_SOURCE_DIR}/runtime/web/page.html.in ${page} @ONLY)
  set(out $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>)
  set_target_properties(${target} PROPERTIES SUFFIX .js LINK_DEPENDS "${page};${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake")
  # Only what the page uses: no file system (the engine's questions to /proc
  # find nothing, as they found nothing in Emscripten's), no runtime methods
  # exported, only the two hooks front_end.js sets read from Module, and no
  # eval, which the page's policy refuses anyway.
  target_link_options(${target} PRIVATE -sENVIRONMENT=web -sFILESYSTEM=0 -sEXPORTED_RUNTIME_METHODS=[]
                      -sINCOMING_MODULE_JS_API=[instantiateWasm,onAbort] -sDYNAMIC_EXECUTION=0 ${ARGN})
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DJS=${out}.js -DWASM=${out}.wasm -DPAGE=${page} -DOUT=${out}.html
                             -P ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake
                     VERBATIM)
endfunction()
