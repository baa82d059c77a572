#pragma once

#include <string>
#include <string_view>

namespace kyrno::remote {

// What a request asks for, from its method and its target as it came (percent escapes and all).
struct Route {
    enum class Kind {
        Page,              // a file of the page; `file` names it ("index.html" for "/")
        Status,            // the status as JSON
        Metrics,           // the metrics for Prometheus
        NotFound,          // a well-formed path that names nothing served
        BadRequest,        // "..", a NUL, an encoded slash, a bad escape, not a path
        MethodNotAllowed,  // anything but GET and HEAD
    };
    Kind kind = Kind::NotFound;
    std::string file;
    // HEAD: the answer's head without its body.
    bool headOnly = false;
};

// Only GET and HEAD are served, whatever the path. The query and a fragment are ignored. A
// path's escapes are decoded before it is judged, so "%2e%2e" is "..". Page files are named by
// letters, digits, '.', '-' and '_' in folders of such names; any other path is not found.
Route routeRequest(std::string_view method, std::string_view target);

}  // namespace kyrno::remote
