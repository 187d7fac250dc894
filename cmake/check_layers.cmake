# Fails when core code includes a header of a layer below it: the toolkit's
# (GTK, GLib, GIO, WebKit, ...) anywhere outside src/platform/gtk, and the
# system's (POSIX), libcurl's or OpenSSL's anywhere outside src/platform/gtk
# and src/platform/posix. src/main.cpp wires the layers together through
# their own headers only.
file(GLOB_RECURSE _files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.in)
set(_toolkit "(gtk|gdk|glib|gio|gobject|webkit|webkit2|jsc|libsoup|cairo)[/.]")
set(_system "(curl|openssl|sys|netinet|arpa)/|(unistd|fcntl|dlfcn|pthread|spawn|dirent|poll|signal|termios|pwd|grp|syslog|semaphore|libgen|glob|wordexp|ftw|strings)\\.h")
set(_bad "")
foreach(_f IN LISTS _files)
  if(_f MATCHES "/src/platform/gtk/")
    continue()
  endif()
  set(_forbidden "${_toolkit}")
  if(NOT _f MATCHES "/src/platform/posix/")
    set(_forbidden "(${_toolkit}|${_system})")
  endif()
  file(STRINGS ${_f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${_forbidden}")
  if(_lines)
    list(APPEND _bad "${_f}: ${_lines}")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n" _msg)
  message(FATAL_ERROR "Headers of a lower layer in core code:\n${_msg}")
endif()
