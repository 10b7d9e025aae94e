//script count: 1
//Script 0:

function script0$init()
{
    this.LoaderEvents = new LoaderEvents();
    return;
} // end function

public class LoaderEvents extends MovieClip
{
    public var frameCounter:Object;
    public var loader:Loader;

    public function LoaderEvents()
    {
        super();
        addFrameScript(0, this.frame1, 1, this.frame2, 2, this.frame3, 3, this.frame4);
        var self:* = this;
        trace("constructed " + this.name);
        addEventListener(Event.ADDED, function (param1)
        {
            trace("added " + param1.target["name"]);
            return;
        } // end function
        );
        return;
    } // end function

    public function addLoaderInfoListener(param1:LoaderInfo, param2:String)
    {
        var listener:Function = null;
        var loaderInfo:* = param1;
        var name:* = param2;
        listener = function (event:Event)
        {
            trace(name + ": " + event.type, loaderInfo.bytesLoaded);
            return;
        } // end function
        ;
        loaderInfo.addEventListener(Event.INIT, listener);
        loaderInfo.addEventListener(Event.OPEN, listener);
        loaderInfo.addEventListener(Event.UNLOAD, listener);
        loaderInfo.addEventListener(Event.COMPLETE, listener);
        loaderInfo.addEventListener(HTTPStatusEvent.HTTP_STATUS, listener);
        loaderInfo.addEventListener(IOErrorEvent.IO_ERROR, listener);
        loaderInfo.addEventListener(ProgressEvent.PROGRESS, listener);
        return;
    } // end function

    public function enterFrameListener(event:Event)
    {
        trace(event.type + " " + this.frameCounter);
        if (event.type === Event.EXIT_FRAME && this.frameCounter++ === 4)
        {
            removeEventListener(Event.ENTER_FRAME, this.enterFrameListener);
            removeEventListener(Event.EXIT_FRAME, this.enterFrameListener);
            fscommand("quit");
            return;
        }// end if
        return;
    } // end function

    function frame1()
    {
        this.addLoaderInfoListener(loaderInfo, "root loader");
        this.addEventListener(Event.ADDED_TO_STAGE, function (param1)
        {
            trace("root added to stage");
            return;
        } // end function
        );
        this.frameCounter = 1;
        this.addEventListener(Event.ENTER_FRAME, this.enterFrameListener);
        this.addEventListener(Event.EXIT_FRAME, this.enterFrameListener);
        this.loader = new Loader();
        addChild(this.loader);
        this.addLoaderInfoListener(this.loader.contentLoaderInfo, "child 1 loader");
        this.loader.load(new URLRequest("child.swf"));
        this.loader = new Loader();
        addChild(this.loader);
        this.loader.x = this.loader.x + 150;
        this.addLoaderInfoListener(this.loader.contentLoaderInfo, "child 2 loader");
        this.loader.load(new URLRequest("child.swf"));
        return;
    } // end function

    function frame2()
    {
        trace("run frame 2 in " + this.name);
        return;
    } // end function

    function frame3()
    {
        trace("run frame 3 in " + this.name);
        return;
    } // end function

    function frame4()
    {
        trace("run frame 4 in " + this.name);
        stop();
        trace(this.loader.getChildAt(0).name);
        return;
    } // end function

}


