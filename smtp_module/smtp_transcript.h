// What the server said in one exchange, as libcurl reports it line by line.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace quendal::smtp {

struct Transcript {
    std::string lastReply;
    int lastCode = 0;
    bool gotReply = false;
    bool quitting = false;       // QUIT went out; its reply says nothing about the mail
    bool bearerOffered = false;  // EHLO named XOAUTH2 or OAUTHBEARER
};

// The reply code a line begins with; 0 when it begins with no three digits.
int ReplyCodeOf(std::string_view line);

// libcurl's debug callback; `context` is the Transcript.
int OnTranscriptLine(CURL* easy, curl_infotype type, char* data, size_t size, void* context);

}  // namespace quendal::smtp
