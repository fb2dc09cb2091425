/*
 * Except under automation, unsets the two variables for WebKit's inspector server; WebKit must not
 * have read them before.
 */
#include "tq/shell/web_inspector.hpp"

#include <cstdlib>
#include <initializer_list>

namespace tq::shell {

void close_web_inspector(bool automation) {
    if (automation) return;
    for (const char* name : {"WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"})
        ::unsetenv(name);
}

}  // namespace tq::shell
