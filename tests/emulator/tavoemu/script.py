"""Scripted behaviour: rules that change how a page or a port answers."""

import threading

HTTP_ACTIONS = {"answer", "silence", "close", "code", "body", "html", "crlf", "redirect", "ignore_range", "no_length", "empty"}
UDP_ACTIONS = {"answer", "silence", "drop", "reply", "raw", "empty"}
KEYS = {"on", "port", "contains", "kind", "packets", "after", "times", "delay_ms", "action", "code", "body",
        "status", "content_type", "suffix", "location", "texts", "to", "foreign", "hex", "note"}


class RuleError(ValueError):
    pass


class Rule:
    def __init__(self, desc):
        if not isinstance(desc, dict):
            raise RuleError("a rule is a JSON object")
        unknown = set(desc) - KEYS
        if unknown:
            raise RuleError("unknown rule keys: %s" % ", ".join(sorted(unknown)))
        self.desc = dict(desc)
        self.on = desc.get("on", "*")
        self.action = desc.get("action", "answer")
        is_udp = self.on.startswith("udp:")
        if is_udp and self.on not in ("udp:batch", "udp:poll", "udp:sql"):
            raise RuleError("unknown UDP target %r" % self.on)
        allowed = UDP_ACTIONS if is_udp else HTTP_ACTIONS
        if self.action not in allowed:
            raise RuleError("action %r does not apply to %r" % (self.action, self.on))
        if self.action == "code" and not isinstance(desc.get("code"), int):
            raise RuleError("action code needs an integer \"code\"")
        if self.action == "reply" and not isinstance(desc.get("texts"), list):
            raise RuleError("action reply needs a list \"texts\"")
        if self.action == "raw" and not isinstance(desc.get("hex"), str):
            raise RuleError("action raw needs \"hex\"")
        self.after = int(desc.get("after", 0))
        self.times = desc.get("times")
        self.seen = 0
        self.hits = 0

    def matches(self, target, port=None, text="", kind=None, packet=None):
        s = self.desc
        if self.on != "*" and self.on != target:
            return False
        if self.on == "*" and target.startswith("udp:"):
            return False
        if "port" in s and s["port"] != port:
            return False
        if "contains" in s and s["contains"] not in (text or ""):
            return False
        if "kind" in s and s["kind"] != kind:
            return False
        if "packets" in s and packet not in s["packets"]:
            return False
        if self.times is not None and self.hits >= int(self.times):
            return False
        return True

    def get(self, key, default=None):
        return self.desc.get(key, default)


class Script:
    def __init__(self):
        self.lock = threading.Lock()
        self.rules = []

    def set(self, descs):
        rules = [Rule(s) for s in descs]
        with self.lock:
            self.rules = rules
        return len(rules)

    def add(self, desc):
        rule = Rule(desc)
        with self.lock:
            self.rules.append(rule)
        return len(self.rules)

    def pick(self, target, port=None, text="", kind=None, packet=None):
        """The first live rule for this request, counting it; (index, rule) or (None, None)."""
        with self.lock:
            for i, rule in enumerate(self.rules):
                if not rule.matches(target, port, text, kind, packet):
                    continue
                rule.seen += 1
                if rule.seen <= rule.after:
                    # Let this one through, but it still takes the rule's place: later rules do not see it.
                    return None, None
                rule.hits += 1
                return i, rule
        return None, None

    def dump(self):
        with self.lock:
            return [dict(r.desc, hits=r.hits, seen=r.seen) for r in self.rules]
