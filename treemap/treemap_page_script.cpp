/*
 * Writes a self-contained HTML page from three fixed strings, with the escaped title between the
 * first and second and the JSON data between the second and third. Each string but the last ends
 * inside an element that the next one closes, so the pieces form a page only in this order. In the
 * browser the script parses the JSON once, lays out the viewed directory for the current window
 * size and makes one div for each tile. A click, the back button or Backspace changes the viewed
 * directory and draws again, and a resize draws again after a pause of 60 milliseconds.
 */
#include "treemap/treemap_page_script.h"

#include <string_view>

namespace volmar {

namespace {

// No request may leave the page: everything it needs is inside, and the
// policy forbids the browser to fetch anything else.
constexpr std::string_view PageHead = R"PAGE(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)PAGE";

// The script finds the elements by their ids and gives the tiles the classes d, f, r, c and z, so
// a rename has to be made in both strings. `#map .z` has the same weight as the border rules
// before it and wins only because it comes later; it drops the border of tiles under 3 pixels,
// which would otherwise be nearly all border. `#tip` ignores the pointer, so that a tip under the
// mouse does not take the hover away from the map.
constexpr std::string_view PageStyle = R"PAGE(</title>
<style>
html,body{margin:0;padding:0;background:#d4d0c8;font:13px sans-serif;color:#000}
#bar{display:flex;align-items:center;gap:8px;padding:6px 8px;background:#008080;color:#ff0;font-weight:bold}
#bar button{font:bold 13px sans-serif}
#where{flex:1;overflow:hidden;white-space:nowrap;text-overflow:ellipsis}
#map{position:relative;margin:6px 8px;background:#fff;border:1px solid #808080;overflow:hidden}
#map div{position:absolute;box-sizing:border-box;overflow:hidden;font-size:10px;line-height:11px;white-space:nowrap;text-overflow:ellipsis}
#map .d{border:1px solid #33393f}
#map .f,#map .r,#map .c{border:1px solid rgba(0,0,0,.45)}
#map .z{border:0}
#legend{display:flex;flex-wrap:wrap;gap:4px 14px;padding:2px 8px}
#legend span.sw{display:inline-block;width:12px;height:12px;border:1px solid #333;vertical-align:-2px;margin-right:4px}
#sums{padding:2px 8px 8px}
#sums a{color:#00c;cursor:pointer;text-decoration:underline}
#tip{position:fixed;display:none;pointer-events:none;background:#ffffe1;border:1px solid #000;padding:3px 5px;z-index:9;white-space:pre;font-size:12px}
.note{color:#800000}
</style>
</head>
<body>
<div id="bar"><button id="back" type="button" title="eine Ebene nach oben (Rücktaste)">zurück</button><span id="where"></span></div>
<div id="map" tabindex="0"></div>
<div id="legend"></div>
<div id="sums"></div>
<div id="tip"></div>
<script type="application/json" id="data">)PAGE";

// `layout` reads a list that grows meanwhile, so parents stand before their children and are
// painted beneath them. A directory opens only if at least 8 x 8 pixels remain inside it; files
// given less than 24 square pixels join the rest tile. `squarify` needs sizes in falling order and
// ends a row when the next tile would worsen its worst side ratio. Sizes 3 and 1 in 100 x 50
// pixels become areas 3750 and 1250; together their ratio would rise from 1.5 to 8, so they get 75
// x 50 and 25 x 50.
constexpr std::string_view PageScript = R"PAGE(</script>
<script>
"use strict";
const D=JSON.parse(document.getElementById("data").textContent);
const N=D.nodes;
const O={frame:2,header:2,namedWidth:100,namedHeight:50,nameStrip:13,minOpen:8,minFileArea:24,minTileArea:0.5};
const kids=N.map(()=>[]);
N.forEach((n,i)=>{if(n[0]>=0)kids[n[0]].push(i);});
kids.forEach(k=>k.sort((a,b)=>N[b][2]-N[a][2]||N[a][1]-N[b][1]||a-b));
function fmt(v){const s=String(Math.round(Math.abs(v))).replace(/\B(?=(\d{3})+(?!\d))/g,".");return (v<0?"-":"")+s;}
function files(v){return fmt(v)+(v===1?" Datei":" Dateien");}
function dirs(v){return fmt(v)+(v===1?" Verzeichnis":" Verzeichnissen");}
function path(i){const p=[];for(let j=i;j>=0;j=N[j][0]){if(N[j][1]===0)p.unshift(N[j][4]);}
let s=p[0];for(let k=1;k<p.length;k++)s+=(s.endsWith("/")?"":"/")+p[k];return s;}
function worst(sum,small,large,side){const s2=sum*sum,w2=side*side;return Math.max(w2*large/s2,s2/(w2*small));}
function squarify(sizes,r){
  const out=sizes.map(()=>({x:r.x,y:r.y,w:0,h:0}));let total=0,pos=0;
  sizes.forEach((s,i)=>{if(s>0){total+=s;pos=i+1;}});
  const area=r.w*r.h;if(total<=0||area<=0)return out;
  const a=[];for(let i=0;i<pos;i++)a.push(Math.max(0,sizes[i])*area/total);
  const f={x:r.x,y:r.y,w:r.w,h:r.h};let first=0;
  while(first<pos){
    const side=Math.min(f.w,f.h);let sum=a[first],w=worst(sum,a[first],a[first],side),last=first+1;
    while(last<pos&&a[last]>0){const s=sum+a[last],nx=worst(s,a[last],a[first],side);if(nx>w)break;sum=s;w=nx;last++;}
    if(last===pos)sum=f.w*f.h;
    if(f.w>=f.h){const wd=f.h>0?sum/f.h:0;let y=f.y;
      for(let i=first;i<last;i++){const h=wd>0?a[i]/wd:0;out[i]={x:f.x,y:y,w:wd,h:h};y+=h;}
      out[last-1].h=f.y+f.h-out[last-1].y;f.x+=wd;f.w=Math.max(0,f.w-wd);}
    else{const ht=f.w>0?sum/f.w:0;let x=f.x;
      for(let i=first;i<last;i++){const w2=ht>0?a[i]/ht:0;out[i]={x:x,y:f.y,w:w2,h:ht};x+=w2;}
      out[last-1].w=f.x+f.w-out[last-1].x;f.y+=ht;f.h=Math.max(0,f.h-ht);}
    first=last;}
  return out;}
function layout(top,r){
  const t=[{r:r,n:top,p:-1,d:0,type:0,u:N[top][2],files:N[top][3],open:false}];
  for(let q=0;q<t.length;q++){
    if(t[q].type!==0)continue;
    const R=t[q].r,hd=R.w>=O.namedWidth&&R.h>=O.namedHeight?O.nameStrip:O.header,
      inner={x:R.x+O.frame,y:R.y+O.frame+hd,w:R.w-2*O.frame,h:R.h-2*O.frame-hd};
    if(inner.w<O.minOpen||inner.h<O.minOpen)continue;
    t[q].open=true;
    const n=t[q].n,per=N[n][2]>0?inner.w*inner.h/N[n][2]:0,parts=[];let rest=0,restFiles=0,restNode=-1;
    for(const k of kids[n]){const c=N[k];
      if(c[1]===0){if(c[2]>0)parts.push({s:c[2],n:k,type:0,files:c[3]});}
      else if(c[1]===1){if(c[2]*per>=O.minFileArea)parts.push({s:c[2],n:k,type:1,files:1});else{rest+=c[2];restFiles+=1;}}
      else{rest+=c[2];restFiles+=c[3];restNode=k;}}
    if(rest>0)parts.push({s:rest,n:restNode>=0?restNode:n,type:2,files:restFiles});
    parts.sort((a,b)=>b.s-a.s||a.type-b.type||a.n-b.n);
    const rs=squarify(parts.map(p=>p.s),inner);
    parts.forEach((p,i)=>{if(rs[i].w*rs[i].h<O.minTileArea)return;
      t.push({r:rs[i],n:p.n,p:q,d:t[q].d+1,type:p.type,u:p.s,files:p.files,dir:n,open:false});});}
  return t;}
const map=document.getElementById("map"),tip=document.getElementById("tip");
let view=0,tiles=[],focusTile=-1;
function colour(tile){const n=N[tile.n];
  if(D.compare){const c=tile.type===2&&n[1]!==2?-1:n[5];
    return c>=0?D.changes[c][1]:D.restColour;}
  if(tile.type===1)return D.kinds[n[6]][1];
  if(tile.type===2)return D.restColour;
  return D.dirColour;}
function label(tile){
  if(tile.type===1)return path(tile.dir)+"/"+N[tile.n][4];
  if(tile.type===2)return path(tile.dir)+(tile.files>0?" (kleine Dateien zusammen)":" (Platz der Verzeichnisse selbst)");
  return path(tile.n);}
function render(){
  const w=Math.max(200,window.innerWidth-18),h=Math.max(200,window.innerHeight-map.getBoundingClientRect().top-90);
  map.style.width=w+"px";map.style.height=h+"px";
  tiles=layout(view,{x:0,y:0,w:w,h:h});
  const frag=document.createDocumentFragment();
  tiles.forEach((t,i)=>{const e=document.createElement("div");
    e.className=(t.type===0?(t.open?"d":"c"):(t.type===1?"f":"r"))+(t.r.w<3||t.r.h<3?" z":"");
    e.style.left=t.r.x+"px";e.style.top=t.r.y+"px";e.style.width=t.r.w+"px";e.style.height=t.r.h+"px";
    e.style.background=colour(t);e.dataset.tile=i;e.dataset.bytes=t.u;e.dataset.parent=t.p;e.dataset.node=t.n;
    if(t.type!==0||!t.open){if(t.r.w>60&&t.r.h>14&&t.type!==2)e.textContent=N[t.n][4];}
    else if(t.r.w>=O.namedWidth&&t.r.h>=O.namedHeight){e.textContent=N[t.n][4];if(!D.compare)e.style.color="#fff";e.style.paddingLeft="3px";}
    frag.appendChild(e);});
  map.replaceChildren(frag);
  document.getElementById("where").textContent=path(view)+" \u2013 "+fmt(N[view][2])+" Bytes, "+files(N[view][3]);
  document.getElementById("back").disabled=N[view][0]<0;
  focusTile=-1;}
function tileOf(e){const el=e.target.closest("#map div");return el?Number(el.dataset.tile):-1;}
map.addEventListener("mousemove",e=>{const i=tileOf(e);if(i<0){tip.style.display="none";return;}
  const t=tiles[i];tip.textContent=label(t)+"\n"+fmt(t.u)+" Bytes\n"+files(t.files);
  tip.style.display="block";tip.style.left=Math.min(e.clientX+14,window.innerWidth-tip.offsetWidth-4)+"px";
  tip.style.top=Math.min(e.clientY+16,window.innerHeight-tip.offsetHeight-4)+"px";});
map.addEventListener("mouseleave",()=>{tip.style.display="none";});
function dirOf(t){return t.type===0?t.n:t.dir;}
function zoom(n){if(n===view||n<0||N[n][1]!==0)return;view=n;tip.style.display="none";render();history.replaceState(null,"","#"+n);}
function up(){if(N[view][0]>=0){let p=N[view][0];while(p>=0&&N[p][1]!==0)p=N[p][0];view=p;render();}}
map.addEventListener("click",e=>{const i=tileOf(e);if(i>0)zoom(dirOf(tiles[i]));});
document.getElementById("back").addEventListener("click",up);
document.addEventListener("keydown",e=>{if(e.key==="Backspace"){e.preventDefault();up();}});
function legend(){const L=document.getElementById("legend"),items=D.compare?D.changes.map(c=>[c[0],c[1]]):D.kinds.concat([["kleine Dateien zusammen",D.restColour]]);
  items.forEach(c=>{const s=document.createElement("span");const sw=document.createElement("span");sw.className="sw";sw.style.background=c[1];
    s.appendChild(sw);s.appendChild(document.createTextNode(c[0]));L.appendChild(s);});
  const S=document.getElementById("sums");
  let text="Gesamt: "+fmt(D.bytes)+" Bytes auf dem Datentr\u00e4ger in "+files(D.files)+" und "+dirs(D.directories)+".";
  S.appendChild(document.createTextNode(text));
  if(D.compare){const C=D.compare;
    S.appendChild(document.createElement("br"));
    S.appendChild(document.createTextNode("Verglichen mit "+C.old+": gewachsen "+(C.grown?"+":"")+fmt(C.grown)+" Bytes, geschrumpft "+(C.shrunk?"-":"")+fmt(C.shrunk)+
      " Bytes, neu "+(C.new?"+":"")+fmt(C.new)+" Bytes in "+dirs(C.newDirs)+", entfernt "+(C.removed?"-":"")+fmt(C.removed)+" Bytes in "+dirs(C.removedDirs)+
      "; zusammen "+(C.sizeNow>=C.sizeThen?"+":"-")+fmt(Math.abs(C.sizeNow-C.sizeThen))+" Bytes."));
    if(C.largest>=0){S.appendChild(document.createElement("br"));S.appendChild(document.createTextNode("Gr\u00f6\u00dfter Zuwachs: "));
      const a=document.createElement("a");a.id="largest";a.textContent=path(C.largest)+" (+"+fmt(C.largestBytes)+" Bytes)";
      a.addEventListener("click",()=>zoom(C.largest));S.appendChild(a);}}
  if(D.unread>0){const p=document.createElement("div");p.className="note";
    p.textContent=fmt(D.unread)+" Verzeichnisse waren nicht ganz lesbar; was in ihnen nicht gelesen wurde, fehlt im Bild.";S.appendChild(p);}
  if(D.merged){const p=document.createElement("div");
    p.textContent="Kleine Verzeichnisse und Dateien sind in dieser Seite mit den kleinen Dateien ihres Verzeichnisses zusammengefasst.";S.appendChild(p);}}
legend();render();
let pending=0;window.addEventListener("resize",()=>{clearTimeout(pending);pending=setTimeout(render,60);});
</script>
</body>
</html>
)PAGE";

// Escapes for element content only: quotes pass unchanged, so the result must not be put into an
// attribute value. Each character is looked at once, so an ampersand written here is not escaped
// again; "a<b&c" becomes "a&lt;b&amp;c".
void WriteHtmlText(std::ostream& out, const std::string& text)
{
    // Going byte by byte does not harm UTF-8, because the bytes of a multi-byte character are all
    // 0x80 or higher and cannot match one of the three ASCII cases.
    for (const char c : text) {
        switch (c) {
        case '<': out << "&lt;"; break;
        case '>': out << "&gt;"; break;
        case '&': out << "&amp;"; break;
        default: out << c;
        }
    }
}

}  // namespace

// The title may hold any characters, but the data is not checked: the script parses it before it
// draws anything, so text that is not valid JSON leaves the map empty. Write errors are not
// reported either; a caller who needs to know must look at the state of `out` afterwards.
void WritePage(std::ostream& out, const std::string& title, const std::string& dataJson)
{
    out << PageHead;
    // The page is still inside its open title element here, and a "<" or "&" from a path would be
    // read as markup without the escape.
    WriteHtmlText(out, "Flächenbild " + title);
    // The data goes in unescaped, since a browser does not decode entities inside a script
    // element; a name containing a closing script tag would end the block early, hence the ban on
    // "<". The script reads each row of `nodes` by position: parent index (negative for none),
    // type (0 directory, 1 file, otherwise merged small files), bytes, number of files, name,
    // index into `changes`, index into `kinds`. Row 0 must be a directory, because the view starts
    // there.
    out << PageStyle << dataJson << PageScript;
}

// Needs no page to be written, so the size can be asked for before any data exists. It measures
// the strings themselves and so follows every edit of the styles or the script.
std::size_t PageScriptBytes()
{
    // `size()` counts bytes, not characters, so an umlaut stored as UTF-8 counts as two. The title
    // is not measured: the same 300 is added however long it is.
    return PageHead.size() + PageStyle.size() + PageScript.size() + 300;
}

}  // namespace volmar
