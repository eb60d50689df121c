#include "smtp_module/smtp_transcript.h"

namespace quendal::smtp {

int ReplyCodeOf(std::string_view line) {
    if (line.size() < 3) return 0;
    int code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

int OnTranscriptLine(CURL*, curl_infotype type, char* data, size_t size, void* context) {
    auto* t = static_cast<Transcript*>(context);
    std::string_view line(data, size);
    if (type == CURLINFO_HEADER_OUT && line.substr(0, 4) == "QUIT") t->quitting = true;
    if (type != CURLINFO_HEADER_IN || t->quitting) return 0;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() > 9 && (line[3] == '-' || line[3] == ' ') && line.substr(4, 5) == "AUTH " &&
        (line.find(" XOAUTH2") != std::string_view::npos ||
         line.find(" OAUTHBEARER") != std::string_view::npos)) {
        t->bearerOffered = true;
    }
    t->gotReply = true;
    t->lastReply.assign(line.substr(0, 511));
    t->lastCode = ReplyCodeOf(line);
    return 0;
}

}  // namespace quendal::smtp
