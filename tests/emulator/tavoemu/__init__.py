"""Stand-in for the SMS service, used by the client's tests."""
