#include <libsoup/soup.h>

#include <string>

#include "config/app_config.hpp"
#include "shell/asset_policy.hpp"
#include "shell/mime.hpp"
#include "shell/shell_impl.hpp"

namespace kalemo::shell {

namespace {

struct Header {
    const char* name;
    std::string value;
};

// WebKit ignores the content type given to the response once custom headers are
// set, so it is sent as a header too.
void respond(WebKitURISchemeRequest* request, int status, const std::string& mime, GInputStream* stream, gint64 size,
             const std::vector<Header>& headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(h, "Content-Type", mime.c_str());
    for (const auto& header : headers) soup_message_headers_replace(h, header.name, header.value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void respond_empty(WebKitURISchemeRequest* request, int status, const std::vector<Header>& headers) {
    GInputStream* empty = g_memory_input_stream_new();
    respond(request, status, "text/plain; charset=utf-8", empty, 0, headers);
    g_object_unref(empty);
}

std::string host_and_path(const char* uri, std::string& path) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!parsed) return {};
    std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    g_uri_unref(parsed);
    return host;
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    std::string path;
    std::vector<Header> headers{{"Content-Security-Policy", std::string(config::content_security_policy)},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Cache-Control", "no-cache"}};
    if (host_and_path(webkit_uri_scheme_request_get_uri(request), path) != "localhost") {
        respond_empty(request, 403, headers);
        return;
    }
    std::string asset_path = asset_path_for(path);
    auto bytes = load_asset(impl->page, asset_path);
    if (!bytes) {
        respond_empty(request, 404, headers);
        return;
    }
    // The GBytes keeps the shared buffer alive for as long as WebKit reads it.
    auto* keep = new std::shared_ptr<const std::vector<unsigned char>>(bytes);
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::vector<unsigned char>>*>(p); }, keep);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    respond(request, 200, std::string(mime_for_extension(extension_of(asset_path))), stream,
            static_cast<gint64>(bytes->size()), headers);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

void serve_local_file(WebKitURISchemeRequest* request, gpointer) {
    std::string path;
    std::vector<Header> headers{{"Access-Control-Allow-Origin", std::string(config::page_origin)},
                                {"X-Content-Type-Options", "nosniff"}};
    if (host_and_path(webkit_uri_scheme_request_get_uri(request), path) != "localhost") {
        respond_empty(request, 403, headers);
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    AssetDecision decision = decide_asset(method ? method : "GET", path);
    if (decision.status != 200) {
        respond_empty(request, decision.status, headers);
        return;
    }
    GFile* file = g_file_new_for_path(decision.path.c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (!stream) {
        respond_empty(request, 404, headers);
        return;
    }
    // An SVG shown as an image must never run script.
    if (decision.mime == "image/svg+xml") headers.push_back({"Content-Security-Policy", "script-src 'none'"});
    respond(request, 200, decision.mime, G_INPUT_STREAM(stream), static_cast<gint64>(decision.size), headers);
    g_object_unref(stream);
}

}  // namespace

void register_schemes(Shell::Impl& impl) {
    webkit_web_context_register_uri_scheme(impl.context, "app", serve_page, &impl, nullptr);
    webkit_web_context_register_uri_scheme(impl.context, "asset", serve_local_file, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
    for (const char* scheme : {"app", "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
}

}  // namespace kalemo::shell
