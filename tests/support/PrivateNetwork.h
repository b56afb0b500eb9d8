#pragma once
// Moves the calling process into a network namespace of its own with only loopback up, so
// tests that need the chat's fixed port run side by side without meeting each other.
// Call it before any thread starts. Returns false (with the reason on stderr) when the
// system refuses both a plain and a user network namespace.
bool EnterPrivateNetwork();
