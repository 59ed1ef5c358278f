"""After /lock, none of the client's values, the password or the recovery codes can be
found anywhere in the core's writable memory (/proc/<pid>/mem; under Wine the Windows
program is a Linux process of that id)."""
import re
import unittest

from core_harness import Core

PASSWORD = "bellek şifresi Qx7"


def writable_memory(pid):
    """The bytes of every writable mapping of the process."""
    regions = []
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            if "w" not in fields[1] or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            regions.append((start, end))
    found = []
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end in regions:
            try:
                mem.seek(start)
                found.append(mem.read(end - start))
            except OSError:  # a guard page, or a mapping that went away
                continue
    return b"".join(found)


class MemoryAfterLock(unittest.TestCase):
    def test_nothing_secret_is_left_in_memory_after_lock(self):
        core = Core().start()
        self.addCleanup(core.cleanup)
        try:
            with open(f"/proc/{core.process.pid}/mem", "rb") as probe:
                probe.read(0)
        except PermissionError:
            self.skipTest("this user may not read another process's memory")

        codes = [core.post("/setup", {"password": PASSWORD}).json["recovery_code"]]
        self.assertEqual(core.post("/unlock", {"password": PASSWORD}).status, 200)
        values = []
        lines = []
        for i in range(25):
            email = f"musteri.bellek{i:02d}x@ornekhukuk.com.tr"
            name = f"Gülizar Bellekoğlu{chr(ord('a') + i)}"
            values += [email, name]
            lines.append(f"Sayın {name}, e-posta adresiniz {email} olarak kayıtlıdır.")
        text = "\n".join(lines)
        masked = core.post("/mask", {"text": text})
        self.assertEqual(masked.status, 200)
        self.assertEqual(len(masked.json["entities"]), 50, masked.json["masked"][:300])
        # The answers carrying secrets come over connections a web view would keep
        # open: they stay open through /lock and the scan, so whatever the server
        # keeps per connection is still there when the memory is read.
        kept = []
        for _ in range(2):
            kept.append(core.connection())
            self.addCleanup(kept[-1].close)
        unmasked = core.post("/unmask", {"text": masked.json["masked"]}, connection=kept[0])
        self.assertEqual(unmasked.json["text"], text)
        renewed = core.post("/recovery-code", {"password": PASSWORD}, connection=kept[1])
        self.assertNotEqual((renewed.header("connection") or "").lower(), "close", "the connection must stay open")
        codes.append(renewed.json["recovery_code"])
        self.assertEqual(core.post("/lock").status, 200)

        memory = writable_memory(core.process.pid)
        self.assertGreater(len(memory), 1 << 20)
        secrets = values + [PASSWORD] + codes + [re.sub("-", "", c) for c in codes]
        left = [s for s in secrets if s.encode() in memory]
        self.assertEqual(left, [], f"{len(left)} of {len(secrets)} secrets are still in the core's memory")


if __name__ == "__main__":
    unittest.main()
