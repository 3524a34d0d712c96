# The sample content packed, served and pointed at, for the scripts that run the client against it
# (scripts/demo, bench/e2e/run). Source it; every function takes the work folder first.

# sample_site_pack WORK TOOL MODULE: packs samples/content with MODULE as its code asset
# (Assets/Hotfix/GameMain.bytes) into WORK/site, signed with WORK/content.key (made if missing).
sample_site_pack() {
    local work=$1 tool=$2 module=$3
    if [ ! -f "$work/content.key" ]; then
        "$tool" keygen "$work/content.key" "$work/content.pub" >/dev/null
    fi
    rm -rf "$work/source" && cp -r samples/content "$work/source"
    mkdir -p "$work/source/Assets/Hotfix"
    cp "$module" "$work/source/Assets/Hotfix/GameMain.bytes"
    "$tool" pack "$work/source" "$work/site" --key "$work/content.key" --resources-key develop \
        --version-file bundles-windows/versions_dev_windows.json >/dev/null
}

# sample_site_port WORK: the port of the content server started with its output in WORK/serve.out,
# once it says so (within 5 s); fails with the server's errors (WORK/serve.err) otherwise.
sample_site_port() {
    local work=$1 port=""
    for _ in $(seq 1 100); do
        port=$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/serve.out" | head -n 1)
        if [ -n "$port" ]; then
            echo "$port"
            return 0
        fi
        sleep 0.05
    done
    echo "the content server did not start: $(cat "$work/serve.err")" >&2
    return 1
}

# sample_site_settings WORK PORT: the server list on the site, and the package and deployment
# settings (WORK/GamePackageSetting.json, WORK/deployment.json) that point the client at PORT.
sample_site_settings() {
    local work=$1 port=$2
    mkdir -p "$work/site/develop"
    cat >"$work/site/develop/ServerList.json" <<JSON
{"Area": "cn", "Platform": "windows", "ResourcesKey": "develop",
 "GameVersionFiles": "bundles-windows/versions_dev_windows.json",
 "GateUrl": "http://127.0.0.1:$port", "PackageVersion": "1.0.0", "GameServers": []}
JSON
    cat >"$work/GamePackageSetting.json" <<JSON
{"Area": "cn", "ChannelId": "windows-editor", "Platform": "windows", "ResourcesKey": "develop",
 "ServerListFileUrl": "http://127.0.0.1:$port/", "ServerListFileName": "develop/ServerList.json"}
JSON
    cat >"$work/deployment.json" <<JSON
{"ContentPublicKey": "$(tr -d '[:space:]' <"$work/content.pub")",
 "LogServiceEndpoint": "http://127.0.0.1:$port", "ContentServer": "http://127.0.0.1:$port/"}
JSON
}
