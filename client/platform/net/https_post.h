// Posting a form to a web service over HTTPS, for the windows that log the
// user in to another party's service and show the page it returns. Only
// https:// addresses are used; the body and the reply are never logged.
#pragma once
#include <functional>
#include <string>

struct HttpsReply {
    bool ok = false;       // a reply arrived (whatever its status)
    int status = 0;        // the HTTP status, 0 without a reply
    std::string body;      // the reply's bytes
    std::string error;     // what went wrong, without the request's content
};

// Posts body with the header "Content-Type: <contentType>", neither read
// from nor written to any cache, and calls done on the user-interface thread
// with the reply. False, with nothing sent and done never called, when the
// address is not an https:// address.
bool HttpsPost(const std::string& address, const std::string& body, const std::string& contentType,
               std::function<void(const HttpsReply&)> done);

// Test seam: while on, http:// addresses of the loopback host (127.0.0.1)
// are admitted too, so that a test's stand-in can read the request.
void AdmitLoopbackHttpForTests(bool on);
