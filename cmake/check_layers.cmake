# Fails when a file includes a header of a layer it must not see. From the
# bottom up: platform/ (interfaces and value types), then the core (update/ and
# browser/, then app/), with the backends (posix/, gtk/) beside the core,
# implementing platform/'s interfaces. src/main.cpp wires them together.
#   - the toolkit's headers (GTK, GLib, GIO, WebKit, ...) only in gtk/;
#   - the system's (POSIX), libcurl's and OpenSSL's only in posix/ and gtk/;
#   - platform/ includes only platform/;
#   - the core never includes a backend; browser/ and update/ never include app/;
#   - a backend includes interfaces and pure decisions, never the core's
#     controllers, and posix/ never includes gtk/.
file(GLOB_RECURSE _files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.in)
set(_toolkit "(gtk|gdk|glib|gio|gobject|webkit|webkit2|jsc|libsoup|cairo)[/.]")
set(_system "(curl|openssl|sys|netinet|arpa)/|(unistd|fcntl|dlfcn|pthread|spawn|dirent|poll|signal|termios|pwd|grp|syslog|semaphore|libgen|glob|wordexp|ftw|strings)\\.h")
set(_backends "(gtk|posix)/")
set(_controllers "(app/app_delegate|browser/browser_window|browser/downloads|update/updater)\\.h")
set(_bad "")
foreach(_f IN LISTS _files)
  file(RELATIVE_PATH _rel ${SOURCE_DIR}/src ${_f})
  set(_angled "")
  set(_quoted "")
  if(_rel MATCHES "^gtk/")
    set(_quoted "${_controllers}")
  elseif(_rel MATCHES "^posix/")
    set(_angled "${_toolkit}")
    set(_quoted "(gtk/|${_controllers})")
  elseif(_rel MATCHES "^platform/")
    set(_angled "(${_toolkit}|${_system})")
    set(_quoted "(app|browser|update|gtk|posix)/")
  elseif(_rel MATCHES "^(browser|update)/")
    set(_angled "(${_toolkit}|${_system})")
    set(_quoted "(app/|${_backends})")
  elseif(_rel MATCHES "^app/")
    set(_angled "(${_toolkit}|${_system})")
    set(_quoted "${_backends}")
  else()
    continue()  # main.cpp
  endif()
  set(_lines "")
  if(_angled)
    file(STRINGS ${_f} _found REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${_angled}")
    list(APPEND _lines ${_found})
  endif()
  if(_quoted)
    file(STRINGS ${_f} _found REGEX "^[ \t]*#[ \t]*include[ \t]*\"${_quoted}")
    list(APPEND _lines ${_found})
  endif()
  if(_lines)
    list(APPEND _bad "${_rel}: ${_lines}")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n" _msg)
  message(FATAL_ERROR "Includes across the layers:\n${_msg}")
endif()
