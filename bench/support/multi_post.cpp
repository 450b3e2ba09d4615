/*
 * Posts JSON bodies concurrently through one libcurl multi handle and a fixed pool of slots, one
 * easy handle each. The loop hands idle slots the next bodies, drives the multi handle, and
 * harvests finished transfers. Each harvested transfer is checked and counted, and its slot goes
 * back to the idle list.
 */
#include "bench/support/multi_post.h"

#include <curl/curl.h>

#include "handles/c_handle.h"

namespace tplpush::bench {
namespace {

// One pooled transfer: its easy handle and the reply buffer its write callback fills;
// CURLOPT_PRIVATE points back here.
struct Slot {
  handles::CHandle<CURL, curl_easy_cleanup> easy{curl_easy_init()};
  std::string reply;
};

}  // namespace

curl_slist* JsonPostHeaders() {
  // An "Expect:" header with no value makes libcurl drop its own Expect header.
  return curl_slist_append(curl_slist_append(nullptr, "Content-Type: application/json"), "Expect:");
}

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  // Returning the full byte count tells libcurl everything was consumed; any other value aborts
  // the transfer.
  return size * count;
}

int MultiPostJson(const std::string& url, const std::vector<std::string>& bodies, const std::string& caFile,
                  int connections, long& opened, const AnswerCheck& accepted) {
  handles::CHandle<CURLM, curl_multi_cleanup> multi(curl_multi_init());
  // Declared before the slots, so it is freed only after the easy handles that reference it.
  handles::CHandle<curl_slist, curl_slist_free_all> headers(JsonPostHeaders());
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(connections));
  // The vector is never resized, so slot addresses held in `idle` and CURLOPT_PRIVATE stay valid.
  std::vector<Slot> slots(static_cast<std::size_t>(connections));
  std::vector<Slot*> idle;
  for (Slot& slot : slots) {
    CURL* easy = slot.easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &slot.reply);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &slot);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    idle.push_back(&slot);
  }
  std::size_t next = 0;
  std::size_t inFlight = 0;
  int counted = 0;
  // With 5 bodies and 2 connections, two posts start, and each completion frees a slot for the
  // next body until all 5 finish.
  while (next < bodies.size() || inFlight > 0) {
    while (!idle.empty() && next < bodies.size()) {
      Slot* slot = idle.back();
      idle.pop_back();
      slot->reply.clear();
      // libcurl does not copy POSTFIELDS, so the body must stay alive until the transfer
      // completes.
      curl_easy_setopt(slot->easy.get(), CURLOPT_POSTFIELDS, bodies[next].data());
      curl_easy_setopt(slot->easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies[next].size()));
      curl_multi_add_handle(multi.get(), slot->easy.get());
      ++next;
      ++inFlight;
    }
    int running = 0;
    curl_multi_perform(multi.get(), &running);
    int left = 0;
    bool done = false;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Slot* slot = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
      long connects = 0;
      // Counts the new connections this transfer opened; a reused kept-alive connection adds 0.
      curl_easy_getinfo(message->easy_handle, CURLINFO_NUM_CONNECTS, &connects);
      opened += connects;
      long status = 0;
      curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      // A transfer counts only if it had no libcurl error and the check accepts its status and
      // reply.
      if (message->data.result == CURLE_OK && accepted(status, slot->reply)) ++counted;
      curl_multi_remove_handle(multi.get(), message->easy_handle);
      idle.push_back(slot);
      --inFlight;
      done = true;
    }
    // Waits up to 100 ms for activity, but only when this pass finished nothing.
    if (!done && inFlight > 0) curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  return counted;
}

}  // namespace tplpush::bench
