//script count: 5
//Script 0:

function script0$init()
{
    return;
} // end function

public namespace mx.core::mx_internal = "http://www.adobe.com/2006/flex/mx/internal";

//Script 1:

function script1$init()
{
    mx.core::IFlexAsset = new mx.core::IFlexAsset();
    return;
} // end function

public interface IFlexAsset
{

}

//Script 2:

function script2$init()
{
    mx.core::ByteArrayAsset = new mx.core::ByteArrayAsset();
    return;
} // end function

public class ByteArrayAsset extends ByteArray implements IFlexAsset
{
    mx_internal static const VERSION:String = "3.0.0.0";

    public function ByteArrayAsset()
    {
        super();
        return;
    } // end function

}

//Script 3:

function script3$init()
{
    Test_loadableSwf = new Test_loadableSwf();
    return;
} // end function

public class Test_loadableSwf extends ByteArrayAsset
{

    public function Test_loadableSwf()
    {
        super();
        return;
    } // end function

}

//Script 4:

function script4$init()
{
    this.Test = new Test();
    return;
} // end function

public class Test extends MovieClip
{
    private var loadableSwf:Class;

    public function Test()
    {
        this.loadableSwf = Test_loadableSwf;
        super();
        addFrameScript(0, this.frame1);
        return;
    } // end function

    function urlPrefix(param1:String) : String
    {
        return param1 ? (param1.substring(0, 8)) : (param1);
    } // end function

    function frame1()
    {
        var self:* = undefined;
        var loader:* = undefined;
        var bytes:* = undefined;
        var dump:Function = function (event:Event)
        {
            trace("Event " + event + ": " + "loader.numChildren = " + loader.numChildren + ", loader.content = " + loader.content + ", loader.contentLoaderInfo.bytesLoaded = " + loader.contentLoaderInfo.bytesLoaded + ", loader.contentLoaderInfo.bytesTotal = " + loader.contentLoaderInfo.bytesTotal + ", loader.contentLoaderInfo.url = " + self.urlPrefix(loader.contentLoaderInfo.url));
            trace("bytes.position = " + bytes.position);
            return;
        } // end function
        ;
        self = this;
        loader = new Loader();
        this.stage.addChild(loader);
        trace("loader.content = " + loader.content);
        trace("loader.contentLoaderInfo.content = " + loader.contentLoaderInfo.content);
        trace("loader.contentLoaderInfo.bytesLoaded = " + loader.contentLoaderInfo.bytesLoaded);
        trace("loader.contentLoaderInfo.bytesTotal = " + loader.contentLoaderInfo.bytesTotal);
        trace("loader.contentLoaderInfo.bytes = " + loader.contentLoaderInfo.bytes);
        trace("loader.contentLoaderInfo.url = " + this.urlPrefix(loader.contentLoaderInfo.url));
        trace("loader.contentLoaderInfo.loaderURL = " + this.urlPrefix(loader.contentLoaderInfo.loaderURL));
        bytes = ByteArray(new this.loadableSwf());
        loader.contentLoaderInfo.addEventListener(Event.OPEN, function (param1)
        {
            dump(param1);
            return;
        } // end function
        );
        loader.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function (param1)
        {
            dump(param1);
            return;
        } // end function
        );
        loader.contentLoaderInfo.addEventListener(Event.INIT, function (param1)
        {
            trace("loader.contentLoaderInfo === loader.content.loaderInfo : " + (loader.contentLoaderInfo === loader.content.loaderInfo).toString());
            trace("loader.contentLoaderInfo.content === loader.content : " + (loader.contentLoaderInfo.content == loader.content).toString());
            dump(param1);
            return;
        } // end function
        );
        loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function (param1)
        {
            dump(param1);
            trace("Stage children before addChild attempt: " + self.stage.numChildren);
            trace("loader.numChildren before addChild attempt: " + loader.numChildren);
            trace("loader.content before addChild attempt: " + loader.content);
            self.stage.addChild(loader.content);
            trace("Stage children after addChild attempt: " + self.stage.numChildren);
            trace("loader.numChildren after addChild attempt: " + loader.numChildren);
            trace("loader.content after addChild attempt: " + loader.content);
            return;
        } // end function
        );
        loader.loadBytes(bytes);
        return;
    } // end function

}


