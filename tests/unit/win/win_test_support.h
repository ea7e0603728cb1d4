// Small helpers shared by the Windows unit tests: whole files read back as
// bytes, and a listening socket on the loopback address.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binds a socket to a free port on 127.0.0.1 and listens; returns the socket
// (INVALID_SOCKET on failure) and the port in *port. Winsock must be started.
inline SOCKET ListenOnLoopback(unsigned short* port, int backlog = 4)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, backlog);
    int size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    return listener;
}

// One HTTP request read from a connection: its head and, when the head says
// how long it is, its body; what came before the peer closed, otherwise.
inline std::string ReadHttpRequest(SOCKET connection)
{
    std::string data;
    char chunk[1024];
    for (;;) {
        const size_t head = data.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t length = 0;
            const size_t field = data.find("Content-Length: ");
            if (field != std::string::npos && field < head)
                length = std::strtoul(data.c_str() + field + 16, nullptr, 10);
            if (data.size() >= head + 4 + length)
                return data;
        }
        const int read = recv(connection, chunk, sizeof chunk, 0);
        if (read <= 0)
            return data;
        data.append(chunk, static_cast<size_t>(read));
    }
}
