# Compiler settings shared by every target of ours.

# Source paths in error texts and traces are relative to the source root:
# the compiler rewrites __FILE__ for everything under it.
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")

if(KESTREL_SANITIZE)
    set(_san_flags "-fsanitize=${KESTREL_SANITIZE}" -fno-omit-frame-pointer)
    if(KESTREL_SANITIZE MATCHES "undefined")
        # Values that cross the device library boundary are matched by layout
        # and virtual-table order, not by type identity, so the vptr check
        # does not apply to them.
        list(APPEND _san_flags -fno-sanitize-recover=undefined -fno-sanitize=vptr)
    endif()
    add_compile_options(${_san_flags})
    add_link_options(${_san_flags})
endif()

# Warnings as errors for our own code (not for third-party headers, which
# come in as system includes).
function(kestrel_target_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
        -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
        -Werror)
endfunction()
