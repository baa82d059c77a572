"use strict";
// Reads the token from the fragment, which the browser never sends, and asks for the status
// with it once a second.
const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
async function refresh() {
    try {
        const answer = await fetch("api/status", { headers: { Authorization: "Bearer " + token } });
        const status = await answer.json();
        const degrees = status.controller.temperature;
        document.getElementById("temperature").textContent =
            degrees === null ? "-" : degrees.toFixed(1) + " \u00b0C";
        document.getElementById("step").textContent = status.run.step;
    } catch (error) {
        document.getElementById("step").textContent = "lost";
    }
}
refresh();
setInterval(refresh, 1000);
