#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests: fixed answers
// by path, optionally without a Content-Length (the body then ends when the
// connection closes), read from a file as they are sent (large bodies), or
// stopping after a few bytes and holding the connection open until the
// client leaves. Runs on its own thread; one connection at a time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace jardinor::testing {

class TestHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool with_length = true;
    std::string file{};  // when set, the body is this file's bytes, read while sending
    std::size_t stall_after = std::string::npos;  // bytes of body sent before the server goes silent
  };

  TestHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    // Started last, once the socket listens and the maps and mutex exist, although these are
    // declared after thread_.
    thread_ = std::thread([this] { serve(); });
  }
  ~TestHttpServer() {
    // Set before the shutdown, so that serve() finds it true when accept() fails and returns;
    // join() would otherwise wait for ever.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  void set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

  // An address nothing listens on: the connection is refused at once.
  static std::string refused_url(const std::string& path) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + path;
  }

 private:
  void serve() {
    while (!stopping_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) {
        if (stopping_) return;
        continue;
      }
      timeval limit{5, 0};  // a client that never closes must not hold the server
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      handle(c);
      ::close(c);
    }
  }

  void handle(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    auto first_space = request.find(' ');
    auto second_space = request.find(' ', first_space + 1);
    const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
    Answer answer{404, "introuvable", true};
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
    }
    int file = -1;
    std::size_t length = answer.body.size();
    if (!answer.file.empty()) {
      file = ::open(answer.file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (file < 0 || ::fstat(file, &st) != 0) return;
      length = static_cast<std::size_t>(st.st_size);
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
    if (answer.with_length) head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "\r\n";
    send_all(c, head);
    // The body goes in several writes so the client sees several chunks.
    const std::size_t piece = file >= 0 ? 256 * 1024 : 16 * 1024;
    const std::size_t until = std::min(length, answer.stall_after);
    std::string chunk;
    bool sent = true;
    for (std::size_t at = 0; sent && at < until; at += piece) {
      const std::size_t n = std::min(piece, until - at);
      if (file >= 0) {
        chunk.resize(n);
        sent = ::pread(file, chunk.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
      } else {
        chunk = answer.body.substr(at, n);
      }
      sent = sent && send_all(c, chunk);
    }
    if (file >= 0) ::close(file);
    if (!sent) return;
    if (until < length) {
      // Silent: neither the rest nor the end, until the client gives up.
      while (!stopping_) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) return;
      }
      return;
    }
    ::shutdown(c, SHUT_WR);
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
  }

  static bool send_all(int c, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
      // would end the test program.
      ssize_t n = ::send(c, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
};

}  // namespace jardinor::testing
