"""A small W3C WebDriver client over urllib, enough for the page tests."""
import base64
import json
import urllib.error
import urllib.request

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(RuntimeError):
    pass


class Session:
    def __init__(self, driver_url, capabilities, timeout=60):
        self.url = driver_url.rstrip("/")
        value = self._call("POST", "/session", {"capabilities": capabilities}, timeout=timeout)
        self.id = value["sessionId"]

    def _call(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                payload = json.loads(answer.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            value = payload.get("value", {})
            raise WebDriverError(f"{method} {path}: {value.get('error')}: {value.get('message')}") from None
        return payload.get("value")

    def command(self, method, path, body=None, timeout=30):
        return self._call(method, f"/session/{self.id}{path}", body, timeout)

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.id}", timeout=20)
        except (WebDriverError, OSError):
            pass

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def find(self, css):
        found = self.command("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, found[ELEMENT_KEY])

    def screenshot_png(self, timeout=30):
        return base64.b64decode(self.command("GET", "/screenshot", timeout=timeout))


class Element:
    def __init__(self, session, element_id):
        self.session = session
        self.id = element_id

    def click(self):
        self.session.command("POST", f"/element/{self.id}/click", {})

    def clear(self):
        self.session.command("POST", f"/element/{self.id}/clear", {})

    def type(self, text):
        self.session.command("POST", f"/element/{self.id}/value", {"text": text})

    def displayed(self):
        return self.session.command("GET", f"/element/{self.id}/displayed")
