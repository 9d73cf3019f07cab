#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/app_config.hpp"
#include "lib/runtime.hpp"
#include "shell/asset_policy.hpp"
#include "shell/export_images.hpp"
#include "shell/large_answers.hpp"
#include "shell/main_queue.hpp"
#include "shell/mime.hpp"
#include "shell/shell_impl.hpp"
#include "shell/upload_body.hpp"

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

std::vector<Header> page_headers() {
    return {{"Content-Security-Policy", std::string(config::content_security_policy)},
            {"X-Content-Type-Options", "nosniff"},
            {"Cache-Control", "no-cache"}};
}

using SharedBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The GBytes keeps the shared buffer alive for as long as WebKit reads it: nothing is copied.
void respond_shared(WebKitURISchemeRequest* request, const std::string& mime, const SharedBytes& bytes,
                    const std::vector<Header>& headers) {
    auto* keep = new SharedBytes(bytes);
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<SharedBytes*>(p); }, keep);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    respond(request, 200, mime, stream, static_cast<gint64>(bytes->size()), headers);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    respond(request, status, "text/plain; charset=utf-8", stream, static_cast<gint64>(text.size()), page_headers());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Large binary data from the page (a rendered spread's pixels) arrives as the body of a POST
// to app://localhost/upload; the answer is the id under which a command then takes it.
constexpr const char* upload_path = "/upload";

// The page names the body's size in this header, so the body is read into one buffer of that
// size with no growing copies; a body longer or shorter than said is read as it comes.
constexpr const char* upload_size_header = "X-Upload-Bytes";

// WebKit's objects are the main thread's: the worker reads the body, and the request and its
// body are let go back on the main thread.
struct UploadJob {
    WebKitURISchemeRequest* request;  // one reference
    GInputStream* body;               // one reference
    std::uint64_t size_hint = 0;
};

// Reading the body copies up to hundreds of megabytes: that happens here, never in the window.
void read_upload_job(gpointer data, gpointer) {
    std::unique_ptr<UploadJob> job(static_cast<UploadJob*>(data));
    auto answer = std::make_shared<UploadAnswer>(read_upload_body(job->body, job->size_hint));
    post_to_main([request = job->request, body = job->body, answer] {
        g_object_unref(body);
        respond_text(request, answer->status, answer->text);
        g_object_unref(request);
    });
}

GThreadPool* upload_readers() {
    // As many as the page posts pieces of one spread side by side.
    static GThreadPool* pool = g_thread_pool_new(read_upload_job, nullptr, 8, FALSE, nullptr);
    return pool;
}

std::uint64_t said_size(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* said = headers ? soup_message_headers_get_one(headers, upload_size_header) : nullptr;
    if (!said) return 0;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(said, &end, 10);
    return end != said && *end == '\0' ? size : 0;
}

void receive_upload(WebKitURISchemeRequest* request, const std::string& path) {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (path != upload_path || !body) {
        if (body) g_object_unref(body);
        respond_empty(request, path != upload_path ? 405 : 400, page_headers());
        return;
    }
    g_thread_pool_push(upload_readers(),
                       new UploadJob{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), body, said_size(request)},
                       nullptr);
}

// A held answer is read once; WebKit streams it to the page as the page reads, so the window
// never waits for all of it.
void serve_large_answer(WebKitURISchemeRequest* request, std::string_view id) {
    auto text = large_answers::take(id);
    if (!text) {
        respond_empty(request, 404, page_headers());
        return;
    }
    auto* held = new std::string(std::move(*text));
    GBytes* bytes = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    respond(request, 200, "application/json", stream, static_cast<gint64>(g_bytes_get_size(bytes)), page_headers());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Print photos as binary (export_images.hpp): decoded on the task pool, where the command that
// answers them as data URIs decodes too (its threads' memory is what the export gives back after
// each spread), and answered on the main thread.
void serve_export_image(WebKitURISchemeRequest* request, Shell::Impl& impl, std::string_view rest) {
    if (!impl.runtime) {
        respond_empty(request, 404, {});
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    impl.runtime->post_task([request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                             method = std::string(method ? method : "GET"), rest = std::string(rest),
                             source = &impl.export_images] {
        auto answer = std::make_shared<ExportImageAnswer>(export_image_answer(method, rest, *source));
        post_to_main([request, answer] {
            // Read once per spread: kept by the page, never by WebKit's cache.
            const std::vector<Header> headers{{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}};
            if (answer->jpeg)
                respond_shared(request, "image/jpeg", answer->jpeg, headers);
            else if (answer->failure.empty())
                respond_empty(request, answer->status, headers);
            else
                respond_text(request, answer->status, answer->failure);
            g_object_unref(request);
        });
    });
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    std::string path;
    std::vector<Header> headers = page_headers();
    if (host_and_path(webkit_uri_scheme_request_get_uri(request), path) != "localhost") {
        respond_empty(request, 403, headers);
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "POST") {
        receive_upload(request, path);
        return;
    }
    if (path.starts_with(large_answers::path_prefix)) {
        serve_large_answer(request, path.substr(large_answers::path_prefix.size()));
        return;
    }
    if (path.starts_with(export_image_prefix)) {
        serve_export_image(request, *impl, path.substr(export_image_prefix.size()));
        return;
    }
    std::string asset_path = asset_path_for(path);
    auto bytes = load_asset(impl->page, asset_path);
    if (!bytes) {
        respond_empty(request, 404, headers);
        return;
    }
    respond_shared(request, std::string(mime_for_extension(extension_of(asset_path))), bytes, headers);
}

std::vector<Header> asset_headers() {
    return {{"Access-Control-Allow-Origin", std::string(config::page_origin)}, {"X-Content-Type-Options", "nosniff"}};
}

// Answers an asset request on the main thread, streaming the opened file as WebKit reads it.
void finish_asset(WebKitURISchemeRequest* request, AssetFile file) {
    std::vector<Header> headers = asset_headers();
    if (file.status() != 200) {
        respond_empty(request, file.status(), headers);
        return;
    }
    // An SVG shown as an image must never run script.
    if (file.mime() == "image/svg+xml") headers.push_back({"Content-Security-Policy", "script-src 'none'"});
    GInputStream* stream = g_unix_input_stream_new(file.release_fd(), TRUE);
    respond(request, 200, file.mime(), stream, static_cast<gint64>(file.size()), headers);
    g_object_unref(stream);
}

struct AssetJob {
    WebKitURISchemeRequest* request;  // one reference, given back on the main thread
    std::string method, path;
};

// Opening may wait on a slow or stuck disk: that waits here, never in the window.
void open_asset_job(gpointer data, gpointer) {
    auto* job = static_cast<AssetJob*>(data);
    auto file = std::make_shared<AssetFile>(open_asset(job->method, job->path));
    WebKitURISchemeRequest* request = job->request;
    delete job;
    post_to_main([request, file] {
        finish_asset(request, std::move(*file));
        g_object_unref(request);
    });
}

GThreadPool* asset_openers() {
    // A few threads: a stuck file holds one of them, not the page's other assets.
    static GThreadPool* pool = g_thread_pool_new(open_asset_job, nullptr, 4, FALSE, nullptr);
    return pool;
}

void serve_local_file(WebKitURISchemeRequest* request, gpointer) {
    std::string path;
    if (host_and_path(webkit_uri_scheme_request_get_uri(request), path) != "localhost") {
        respond_empty(request, 403, asset_headers());
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    auto* job = new AssetJob{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), method ? method : "GET", path};
    g_thread_pool_push(asset_openers(), job, nullptr);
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
